# Wheel menus as the scripts meet them: defined by name, ticked under that name after the input
# model, with the drained "ui.wheel" events compared with the Hashes the scripts expect.
require_relative 'harness'

class TestWheel < Minitest::Test
  include QW::Scenarios

  UP = 1
  DOWN = 2
  LEFT = 4
  RIGHT = 8
  RING = [320, 240, 20, 100].freeze

  # One game's frames: the device as it is now, then the wheels named in the tick.
  class Frames
    attr_accessor :mouse, :keys
    attr_reader :ctx

    def initialize(test, game)
      @test = test
      @game = game
      @ctx = game.open_context
      @frame = 0
      @mouse = nil
      @keys = []
    end

    def define(name, center, closes) = @game.call(@ctx, 'ui.wheel.define', [name, center, closes]).value

    # Ticks one frame with the wheels' items (name => Array) and answers their events.
    def tick(wheels)
      device = { 'mouse' => @mouse && [*@mouse, 640, 480], 'keys' => @keys }
      answer = @game.call(@ctx, 'ui.tick', { 'input' => { 'device' => device } }.merge(wheels))
      @test.assert answer.empty?, "ui.tick answered #{answer.value.inspect}"
      drained
    end

    # What the next drain holds of the wheels.
    def drained
      @frame += 1
      @game.events(@ctx, @frame).select { |topic, _| topic == 'ui.wheel' }.map(&:last)
    end

    # A frame of one wheel "w": [reason, key, cancel, confirm, arrows, count, ring, boxes].
    def w(key: false, cancel: false, confirm: false, arrows: 0, count: 8, ring: nil, boxes: nil, reason: nil)
      items = [reason, key, cancel, confirm, arrows, count]
      items << ring if ring || boxes
      items << boxes if boxes
      tick('w' => items)
    end

    def call(topic, request) = @game.call(@ctx, topic, request).value
  end

  def state(open, selected, places: nil, take: :none, reason: nil, cues: [])
    e = { 'wheel' => 'w', 'open' => open, 'selected' => selected }
    e['places'] = places if places
    e['take'] = take unless take == :none
    e['reason'] = reason if reason
    e['cues'] = cues
    e
  end

  def frames(center: true, closes: true)
    in_game do |game|
      f = Frames.new(self, game)
      assert_equal ok_envelope(true), f.call('ui.wheel.define', ['w', center, closes])
      f.tick({})
      yield f
    end
  end

  ALL = [0, 1, 2, 3, 4, 5, 6, 7].freeze

  def test_the_handshake_lists_the_wheel_topics_after_the_layout_and_text_and_before_the_markers
    in_game do |game|
      topics = game.open.value['value']['topics']
      at = topics.index('ui.wheel.define')
      assert_equal %w[ui.wheel.define ui.wheel.close ui.wheel.places], topics[at, 3]
      assert_operator topics.index('ui.text.runs'), :<, at
      assert_operator topics.index('ui.layout.reset'), :<, at
      assert_equal at + 3, topics.index('ui.marker.place')
    end
  end

  def test_define_makes_one_wheel_per_name_and_refuses_clashes
    in_game do |game|
      f = Frames.new(self, game)
      assert_equal ok_envelope(true), f.call('ui.wheel.define', ['w', true, false])
      assert_equal ok_envelope(true), f.call('ui.wheel.define', ['w', true, false])
      assert_equal error_envelope('bad_request', 'The wheel w is defined already with other settings.'),
                   f.call('ui.wheel.define', ['w', true, true])
      assert_equal error_envelope('bad_request', 'Another ui model is named input.'),
                   f.call('ui.wheel.define', ['input', true, true])
      assert_equal error_envelope('bad_request', 'Another ui model is named layout.'),
                   f.call('ui.wheel.define', ['layout', false, false])
      %w[buttons extra_buttons].each do |name|
        assert_equal error_envelope('bad_request',
                                    "A wheel cannot be named #{name}: ui.tick reads that key as the game's buttons."),
                     f.call('ui.wheel.define', [name, false, false])
      end
      assert_equal error_envelope('bad_request', 'Expected true or false, found nil.'),
                   f.call('ui.wheel.define', ['v', nil, false])
      assert_equal error_envelope('bad_request', 'No ui model is named v.'), f.call('ui.tick', { 'v' => [] })
      # The wheel is a ui model of the host now.
      assert_equal [], f.w
    end
  end

  def test_places_spread_the_counts_from_minus_one_to_nine
    in_game do |game|
      f = Frames.new(self, game)
      expected = [[], [], [0], [0, 4], [0, 3, 5], [0, 2, 4, 6], [0, 2, 3, 5, 6], [0, 1, 3, 4, 5, 7],
                  [0, 1, 2, 3, 5, 6, 7], ALL, ALL]
      (-1..9).each_with_index do |n, i|
        assert_equal ok_envelope(expected[i]), f.call('ui.wheel.places', [n]), "count #{n}"
      end
    end
  end

  def test_opening_posts_only_the_opening_and_arrows_select_places_and_the_centre
    frames do |f|
      assert_equal [], f.w(arrows: RIGHT, count: 3), 'a closed wheel follows nothing'
      assert_equal [state(true, -1, places: [0, 3, 5], cues: ['cursor'])], f.w(key: true, arrows: RIGHT, count: 3),
                   'the opening tick does not follow the arrows'
      assert_equal [], f.w(arrows: RIGHT, count: 3), 'Right is not offered: the centre stays selected'
      assert_equal [], f.w(arrows: 0, count: 3)
      assert_equal [state(true, 3, cues: ['cursor'])], f.w(arrows: DOWN | RIGHT, count: 3)
      assert_equal [state(true, 5, cues: ['cursor'])], f.w(arrows: DOWN | LEFT, count: 3)
      assert_equal [], f.w(arrows: 0, count: 3), 'releasing the arrows keeps the selection'
      assert_equal [state(true, -1, cues: ['cursor'])], f.w(arrows: LEFT, count: 3),
                   'an arrow toward no place selects the centre'
      assert_equal [state(true, 0, cues: ['cursor'])], f.w(arrows: UP, count: 3)
    end
  end

  def test_a_diagonal_outlasts_one_of_its_sides_for_seven_ticks
    frames(center: false) do |f|
      f.w(key: true)
      assert_equal [state(true, 1, cues: ['cursor'])], f.w(arrows: UP | RIGHT)
      7.times { |i| assert_equal [], f.w(arrows: i.even? ? RIGHT : UP), "grace tick #{i + 1}" }
      assert_equal [state(true, 0, cues: ['cursor'])], f.w(arrows: UP), 'the side on the 8th tick'
    end
  end

  def test_an_arrow_toward_no_place_keeps_the_selection_without_a_centre
    frames(center: false) do |f|
      assert_equal [state(true, nil, places: [0, 4], cues: ['cursor'])], f.w(key: true, count: 2)
      assert_equal [state(true, 4, cues: ['cursor'])], f.w(arrows: DOWN, count: 2)
      assert_equal [], f.w(arrows: RIGHT, count: 2)
    end
  end

  def test_the_pointer_points_by_angle_on_the_radii_and_by_the_drawn_boxes
    frames(closes: false) do |f|
      f.mouse = [320, 240]
      assert_equal [state(true, -1, places: ALL, cues: ['cursor'])], f.w(key: true, ring: RING)
      f.mouse = [420, 240]
      assert_equal [state(true, 2, cues: ['cursor'])], f.w(ring: RING), 'straight right, on the outer radius'
      f.mouse = [320, 340]
      assert_equal [state(true, 4, cues: ['cursor'])], f.w(ring: RING), 'straight below'
      f.mouse = [380, 320]
      assert_equal [state(true, 3, cues: ['cursor'])], f.w(ring: RING), 'down and right, 100 away'
      f.mouse = [320, 260]
      assert_equal [state(true, -1, cues: ['cursor'])], f.w(ring: RING), 'on the inner radius'
      f.mouse = [320, 261]
      assert_equal [state(true, 4, cues: ['cursor'])], f.w(ring: RING), 'just outside the inner radius'
      f.mouse = [421, 240]
      assert_equal [], f.w(ring: RING), 'beyond the outer radius points at nothing'
      assert_equal [], f.w(ring: RING), 'a pointer that did not move points again only on a click'

      boxes = [[0, 300, 100, 40, 40], [-1, 300, 220, 40, 40], [6, 180, 220, 40, 40]]
      f.mouse = [310, 110]
      assert_equal [state(true, 0, cues: ['cursor'])], f.w(ring: RING, boxes: boxes)
      f.mouse = [339, 239]
      assert_equal [state(true, -1, cues: ['cursor'])], f.w(ring: RING, boxes: boxes), 'the centre box'
      f.mouse = [340, 239]
      assert_equal [], f.w(ring: RING, boxes: boxes), 'the right edge lies outside'
      f.mouse = [180, 259]
      assert_equal [state(true, 6, cues: ['cursor'])], f.w(ring: RING, boxes: boxes)
    end
  end

  def test_clicks_take_the_pointed_place_and_a_click_outside_cancels
    frames do |f|
      f.mouse = [320, 140]
      f.w(key: true, ring: RING)
      assert_equal [], f.w(ring: RING), 'a pointer resting since the opening points only once it moves'
      f.mouse = [320, 340]
      f.keys = [1]
      assert_equal [state(false, 4, take: 4, reason: 'took a choice')], f.w(ring: RING),
                   'a click selects the pointed place and takes it in the same tick'
      f.keys = []
      f.mouse = [500, 240]
      f.w(key: true, ring: RING)
      f.keys = [1]
      assert_equal [state(false, -1, reason: 'a click outside it', cues: ['cancel'])], f.w(ring: RING)
    end
  end

  def test_cancel_by_the_item_numpad_zero_insert_and_the_key_and_a_reason_string
    frames(center: false) do |f|
      [
        [{ cancel: true }, [], 'cancel'],
        [{}, [96], 'cancel'],
        [{}, [45], 'cancel'],
        [{ key: true }, [], 'its key']
      ].each do |items, keys, reason|
        f.w(key: true)
        f.keys = keys
        assert_equal [state(false, nil, reason: reason, cues: ['cancel'])], f.w(**items), "#{items} #{keys}"
        f.keys = []
        f.w
      end
      f.w(key: true)
      f.w(arrows: RIGHT)
      assert_equal [state(false, 2, reason: 'the shop closed')], f.w(reason: 'the shop closed', key: true),
                   'a reason closes with no cue, and nothing else happens'
      assert_equal [], f.w(reason: 'again'), 'a reason for a closed wheel posts nothing'
    end
  end

  def test_confirm_takes_the_selection_or_nothing_and_a_wheel_may_stay_open
    frames(center: false) do |f|
      f.w(key: true)
      assert_equal [state(false, nil, take: nil, reason: 'confirmed with nothing pointed at', cues: ['cancel'])],
                   f.w(confirm: true)
    end
    frames(center: true) do |f|
      f.w(key: true)
      assert_equal [state(false, -1, take: -1, reason: 'took a choice')], f.w(confirm: true), 'the centre'
    end
    frames(closes: false) do |f|
      f.w(key: true)
      assert_equal [state(true, 2, take: 2, cues: ['cursor'])], f.w(confirm: true, arrows: RIGHT)
      assert_equal [state(true, 2, take: 2)], f.w(confirm: true, arrows: RIGHT)
      assert_equal [], f.w(arrows: RIGHT)
    end
  end

  def test_close_closes_silently_and_refusals_leave_the_wheel_as_it_was
    frames do |f|
      f.w(key: true)
      assert_nil f.call('ui.wheel.close', ['w'])
      assert_nil f.call('ui.wheel.close', ['nobody'])
      assert_equal [], f.w, 'closed without an event'
      assert_equal [state(true, -1, places: ALL, cues: ['cursor'])], f.w(key: true), 'the key opens it again'

      assert_equal error_envelope('bad_request', 'A wheel cannot show with the radii 30 and 20.'),
                   f.call('ui.tick', { 'w' => [nil, false, false, false, 0, 2, [0, 0, 30, 20]] })
      reply = f.call('ui.tick', { 'w' => [nil, false, false, false, 0] })
      assert_equal [false, 'internal'], [reply['ok'], reply['error']]
      assert_equal [], f.drained
      assert_equal [state(false, -1, reason: 'its key', cues: ['cancel'])], f.w(key: true)
    end
  end
end
