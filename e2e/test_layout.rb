# The layout model as the scripts meet it through the exports: boxes registered with their limits
# and stored places, default rectangles, resets, and Alt-drags played frame by frame with the
# device reports of the Android player, each frame's "ui.layout" events read from the drain.
require_relative 'harness'

class TestLayout < Minitest::Test
  include QW::Scenarios

  ALT = 164
  LEFT = 1
  MAX = 2**31 - 1
  MIN = -2**31

  # Plays the frames of one game: each tick carries the pointer, the held keys and the offers.
  class Frames
    attr_accessor :offers
    attr_reader :ctx, :frame

    def initialize(test, game)
      @test = test
      @game = game
      @ctx = game.open_context
      @frame = 0
      @offers = []
    end

    # One frame: answers its "ui.layout" events, in order.
    def tick(x, y, keys = [])
      device = { 'mouse' => [x, y, 640, 480], 'keys' => keys }
      request = { 'buttons' => 0, 'extra_buttons' => 0, 'input' => { 'device' => device }, 'layout' => @offers }
      answer = @game.call(@ctx, 'ui.tick', request)
      @test.assert answer.empty?, "ui.tick answered #{answer.value.inspect}"
      @frame += 1
      @game.events(@ctx, @frame).select { |topic, _| topic == 'ui.layout' }.map(&:last)
    end

    # Lets frames pass without ticking the layout (the drain numbers them).
    def wait(frames)
      @frame += frames
      @game.events(@ctx, @frame)
    end

    def call(topic, request) = @game.call(@ctx, topic, request).value
    def value(topic, request) = @game.value_of(@ctx, topic, request)

    def register(id, limits = [0, 0, 0, 0], resize: 'both', movable: true, stored: nil, stores: true)
      value('ui.layout.register', [id, "the #{id}", *limits, resize, movable, stored, 640, 480, stores])
    end
  end

  def frames
    in_game do |game|
      yield Frames.new(self, game)
    end
  end

  def test_the_handshake_lists_the_layout_topics_after_the_input_and_before_the_text
    in_game do |game|
      topics = game.open.value['value']['topics']
      at = topics.index('ui.layout.register')
      assert_equal %w[ui.layout.register ui.layout.rect ui.layout.reset ui.glyphs], topics[at, 4]
      assert_operator topics.index('ui.tick'), :<, at
    end
  end

  def test_stored_texts_in_both_forms
    frames do |f|
      table = {
        'center,0,0,300,200' => [true, nil],
        'top,1,2,3,4,,' => [true, nil],
        " top\t, 1 ,2\r\n,3 ,\v4\0" => [true, nil],
        'beside,-1,-2,3,4' => [true, nil],
        'left,2147483647,-2147483648,0,0' => [true, nil],
        'Top,1,2,3,4' => [false, nil],
        'top,+1,2,3,4' => [false, nil],
        'top,1.5,2,3,4' => [false, nil],
        'top,--1,2,3,4' => [false, nil],
        'top,2147483648,2,3,4' => [false, nil],
        'top,1,2,3,4,5' => [false, nil],
        'top,1,,3,4' => [false, nil],
        '' => [false, nil],
        # The older four numbers, converted for the 640 x 480 screen; the zone is the third of the
        # screen the centre lies in, the lower bound of a third belonging to it.
        '10,20,300,200' => [true, 'top_left,10,20,300,200'],
        '10, 20 ,300,200,,' => [true, 'top_left,10,20,300,200'],
        '-10,-10,20,20' => [true, 'top_left,-10,-10,20,20'],
        '204,150,20,20' => [true, 'center,-106,-80,20,20'],
        '203,149,20,20' => [true, 'top_left,203,149,20,20'],
        '417,310,20,20' => [true, 'bottom_right,-203,-150,20,20'],
        '416,309,20,20' => [true, 'center,106,79,20,20'],
        '2147483647,2147483647,2147483647,2147483647' =>
          [true, 'bottom_right,2147483647,2147483647,2147483647,2147483647'],
        '1,2,3' => [false, nil]
      }
      table.each do |text, want|
        assert_equal want, f.register('log', stored: text), text.inspect
      end
      assert_equal [false, nil], f.register('log', stored: nil)
    end
  end

  def test_rect_and_reset_place_within_the_limits
    frames do |f|
      f.register('log', [100, 50, 250, 0], resize: 'width')
      assert_equal [250, 200, 250, 70, true, nil],
                   f.value('ui.layout.rect', ['log', 5, 6, 120, 70, 800, 600, 'center,0,0,300,200'])
      assert_equal [250, 200, 250, 70, true, nil], f.value('ui.layout.rect', ['log', 5, 6, 120, 70, 800, 600, false])
      assert_equal [5, 6, 120, 70], f.value('ui.layout.reset', ['log'])
      assert_equal [5, 6, 120, 70, false, nil], f.value('ui.layout.rect', ['log', 5, 6, 120, 70, 800, 600, false])
      # Each resize word: what does not resize comes from the default rectangle.
      { 'both' => [300, 200], 'width' => [300, 70], 'height' => [120, 200], 'none' => [120, 70],
        'Width' => [300, 200] }.each do |word, (w, h)|
        f.register('box', resize: word)
        placed = f.value('ui.layout.rect', ['box', 0, 0, 120, 70, 640, 480, 'top_left,9,9,300,200'])
        assert_equal [9, 9, w, h, true, nil], placed, word
      end
      # Minimum above the screen: cut to the screen; a maximum within it wins over a larger minimum.
      f.register('big', [900, 30, 0, 20])
      assert_equal [0, 3, 640, 20, false, nil], f.value('ui.layout.rect', ['big', 3, 3, 10, 10, 640, 480, nil])
      # A box that cannot move keeps its default position.
      f.register('fixed', movable: false)
      assert_equal [30, 40, 300, 200, true, nil],
                   f.value('ui.layout.rect', ['fixed', 30, 40, 10, 10, 640, 480, 'bottom_right,0,0,300,200'])
      # Rectangles off the screen are brought onto it.
      assert_equal [0, 0, 640, 480, false, nil],
                   f.value('ui.layout.rect', ['huge', MIN, MAX, MAX, MAX, 640, 480, nil])
    end
  end

  def test_beside_without_anchor_unknown_ids_and_short_requests
    frames do |f|
      assert_equal [1, 2, 30, 40, true, nil], f.value('ui.layout.rect', ['tip', 1, 2, 30, 40, 640, 480, 'beside,5,5,9,9'])
      assert_equal [0, 0, 0, 0], f.value('ui.layout.reset', ['nobody'])
      assert_equal 'internal', f.call('ui.layout.register', ['log', 'log', 0, 0, 0, 0, 'both', true])['error']
      assert_equal 'internal', f.call('ui.layout.rect', ['log', 0, 0, 1, 1, 640, 480])['error']
      assert_equal 'internal', f.call('ui.layout.reset', [])['error']
      assert_equal 'bad_request', f.call('ui.layout.reset', 'log')['error']
      assert_equal 'bad_request', f.call('ui.layout.register', ['log', 'log', 0, 0, 0, 0, 'both', 'yes', nil])['error']
      # The box of the short register is registered all the same: a press on it starts a drag.
      f.offers = [['log', 100, 100, 200, 100, 0]]
      f.tick(150, 150, [ALT])
      assert_equal [{ 'dragging' => true }], f.tick(150, 150, [ALT, LEFT])
      f.offers = [['log', 100, 100, 200]]
      assert_equal 'internal', f.call('ui.tick', { 'layout' => f.offers })['error']
    end
  end

  def test_an_alt_drag_moves_the_box_frame_by_frame
    frames do |f|
      f.register('log')
      f.offers = [['log', 100, 100, 200, 100, 0], ['map', 250, 150, 100, 100, 1]]
      assert_equal [], f.tick(150, 150)
      assert_equal [{ 'overlay' => %w[log map], 'hot' => 'log' }], f.tick(150, 150, [ALT])
      assert_equal [], f.tick(150, 150, [ALT])
      assert_equal [{ 'dragging' => true }], f.tick(150, 150, [ALT, LEFT])
      assert_equal [{ 'rects' => { 'log' => [170, 130, 200, 100] } }], f.tick(220, 180, [ALT, LEFT])
      assert_equal [], f.tick(220, 180, [ALT, LEFT])
      # Alt let go: the button keeps the drag; the box stays on the screen.
      assert_equal [{ 'rects' => { 'log' => [440, 130, 200, 100] } }], f.tick(630, 180, [LEFT])
      assert_equal [{ 'dragging' => false, 'store' => { 'log' => 'right,0,-60,200,100' },
                      'rects' => { 'log' => [440, 130, 200, 100] }, 'log' => ['moved the log to 440,130 at 200x100'],
                      'overlay' => nil, 'hot' => nil }], f.tick(630, 180)
      assert_equal [], f.tick(630, 180)
      assert_equal [440, 130, 200, 100, true, nil], f.value('ui.layout.rect', ['log', 0, 0, 200, 100, 640, 480, false])
      assert_equal [0, 0, 200, 100], f.value('ui.layout.reset', ['log'])
    end
  end

  def test_each_edge_resizes_up_to_the_screen_and_the_limits
    frames do |f|
      f.register('log', [150, 60, 300, 0])
      f.offers = [['log', 100, 100, 200, 100, 0]]
      cases = [
        # [press point, moved to, rectangle]
        [[101, 150], [0, 150], [0, 100, 300, 100]],      # left: the maximum holds it at x 0
        [[101, 150], [300, 150], [150, 100, 150, 100]],  # left: not below the minimum width
        [[150, 101], [150, 0], [100, 0, 200, 200]],      # top: up to the screen
        [[150, 101], [150, 400], [100, 140, 200, 60]],   # top: not below the minimum height
        [[299, 150], [639, 150], [100, 100, 300, 100]],  # right: the maximum
        [[150, 199], [150, 479], [100, 100, 200, 380]],  # bottom: up to the screen
        [[299, 199], [0, 0], [100, 100, 150, 60]]        # bottom right corner: the minimum
      ]
      cases.each do |(px, py), (mx, my), want|
        f.tick(px, py, [ALT])
        assert_equal [{ 'dragging' => true }], f.tick(px, py, [ALT, LEFT])
        assert_equal [{ 'rects' => { 'log' => want } }], f.tick(mx, my, [ALT, LEFT]), "#{[px, py]} to #{[mx, my]}"
        done = f.tick(mx, my, [ALT])
        assert_equal ["resized the log to #{want[0]},#{want[1]} at #{want[2]}x#{want[3]}"], done.first['log']
        f.value('ui.layout.reset', ['log'])
        f.wait(30)
      end
    end
  end

  def test_press_and_release_in_place_and_double_clicks
    frames do |f|
      f.register('log', resize: 'none', movable: false)
      f.register('map')
      f.value('ui.layout.rect', ['log', 10, 10, 200, 100, 640, 480, 'center,1,1,200,100'])
      f.offers = [['log', 100, 100, 200, 100, 0], ['map', 400, 100, 100, 100, 0]]
      f.tick(150, 150, [ALT])
      # The box that cannot move or resize only remembers the press.
      assert_equal [], f.tick(150, 150, [ALT, LEFT])
      assert_equal [], f.tick(150, 150, [ALT])
      put_back = [{ 'store' => { 'log' => nil }, 'rects' => { 'log' => [10, 10, 200, 100] },
                    'log' => ['put the log back (a double click with Alt)'] }]
      assert_equal put_back, f.tick(156, 144, [ALT, LEFT])
      f.tick(156, 144, [ALT])
      # Too far: 7 pixels.
      f.tick(150, 150, [ALT, LEFT])
      f.tick(150, 150, [ALT])
      assert_equal [], f.tick(157, 150, [ALT, LEFT])
      f.tick(157, 150, [ALT])
      # Within 24 frames (the press 2 + 22 frames after the last), and past them.
      f.wait(22)
      assert_equal put_back, f.tick(157, 150, [ALT, LEFT])
      f.tick(157, 150, [ALT])
      f.tick(157, 150, [ALT, LEFT])
      f.tick(157, 150, [ALT])
      f.wait(23)
      assert_equal [], f.tick(157, 150, [ALT, LEFT])
      f.tick(157, 150, [ALT])

      # A movable box: press and release without movement still tells the drag, then a second
      # press puts it back.
      assert_equal [{ 'dragging' => true, 'overlay' => %w[log map], 'hot' => 'map' }], f.tick(450, 150, [ALT, LEFT])
      assert_equal [{ 'dragging' => false }], f.tick(450, 150, [ALT])
      assert_equal [{ 'store' => { 'map' => nil }, 'rects' => { 'map' => [0, 0, 0, 0] },
                      'log' => ['put the map back (a double click with Alt)'] }], f.tick(450, 150, [ALT, LEFT])
    end
  end

  def test_a_box_that_does_not_store_is_never_named_under_store
    frames do |f|
      f.register('log', stores: false)
      f.offers = [['log', 100, 100, 200, 100, 0]]
      f.tick(150, 150, [ALT])
      f.tick(150, 150, [ALT, LEFT])
      f.tick(160, 150, [ALT, LEFT])
      done = f.tick(160, 150, [ALT])
      assert_equal [{ 'dragging' => false, 'rects' => { 'log' => [110, 100, 200, 100] },
                      'log' => ['moved the log to 110,100 at 200x100'] }], done
      assert_equal [110, 100, 200, 100, true, nil], f.value('ui.layout.rect', ['log', 0, 0, 200, 100, 640, 480, false])
    end
  end

  def test_the_overlay_shown_unchanged_and_gone_and_reset_ending_a_drag
    frames do |f|
      f.register('log')
      f.offers = [['log', 100, 100, 200, 100, 0], ['map', 250, 150, 100, 100, 1]]
      assert_equal [{ 'overlay' => %w[log map], 'hot' => nil }], f.tick(10, 10, [ALT])
      assert_equal [{ 'overlay' => %w[log map], 'hot' => 'map' }], f.tick(260, 160, [ALT])
      f.offers = f.offers.reverse
      assert_equal [], f.tick(261, 161, [ALT])
      assert_equal [{ 'overlay' => %w[map log], 'hot' => 'log' }], f.tick(150, 150, [ALT])
      assert_equal [{ 'dragging' => true }], f.tick(150, 150, [ALT, LEFT])
      f.tick(160, 150, [ALT, LEFT])
      assert_equal [0, 0, 0, 0], f.value('ui.layout.reset', ['log'])
      assert_equal [], f.tick(170, 150, [ALT, LEFT])
      assert_equal [], f.tick(170, 150, [ALT])
      assert_equal [{ 'overlay' => nil, 'hot' => nil }], f.tick(170, 150)
      assert_equal [], f.tick(170, 150)
    end
  end
end
