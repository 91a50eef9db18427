# The input model as the scripts of the Android player meet it: frames ticked with device reports,
# and each frame's drained ui.input events compared byte for byte with Ruby's own Marshal of the
# expected Hashes.
require_relative 'harness'

class TestInput < Minitest::Test
  include QW::Scenarios

  DEFAULT_ASSIGN = {
    'A' => [16], 'B' => [27, 96, 45, 88], 'C' => [32, 13, 90], 'X' => [65], 'Y' => [83], 'Z' => [68],
    'L' => [81, 33], 'R' => [87, 34]
  }.freeze

  # Plays the frames of one game: each tick carries the device as it is now.
  class Frames
    attr_accessor :mouse, :keys

    def initialize(test, game)
      @test = test
      @game = game
      @ctx = game.open_context
      @frame = 0
      @mouse = [0, 0, 640, 480]
      @keys = []
    end

    # Ticks one frame and checks what the drain of that frame holds: the events, in order, or none.
    def tick(label, expected, wheel: nil, input: {})
      device = { 'mouse' => @mouse, 'keys' => @keys }
      device['wheel'] = wheel if wheel
      request = { 'buttons' => 0, 'extra_buttons' => 0, 'input' => input.merge('device' => device) }
      answer = @game.call(@ctx, 'ui.tick', request)
      @test.assert answer.empty?, "#{label}: ui.tick answered #{answer.value.inspect}"
      @frame += 1
      drained = @game.drain(@ctx, @frame)
      if expected.empty?
        @test.assert drained.empty?, "#{label}: expected no event, drained #{drained.value.inspect}"
      else
        want = Marshal.dump(expected.map { |e| ['ui.input', e] })
        @test.assert_equal want.bytes, drained.bytes&.bytes,
                           "#{label}: drained #{drained.value.inspect}, expected #{expected.inspect}"
      end
    end

    # Ticks frames that must drain nothing.
    def idle(count)
      count.times { |i| tick("idle #{i + 1} of #{count}", []) }
    end

    def call(request) = @game.call(@ctx, 'ui.tick', request).value
  end

  def event(mouse, buttons, double: false, wheel: 0, keys: {}, assign: nil)
    e = { 'mouse' => mouse, 'buttons' => buttons, 'double' => double, 'wheel' => wheel, 'keys' => keys,
          'front' => true, 'pad' => false }
    e['assign'] = assign if assign
    e
  end

  def test_steady_state_press_hold_release_and_wheel
    in_game do |game|
      f = Frames.new(self, game)
      f.mouse = [100, 50, 640, 480]
      at = [100, 50]
      f.tick('the first frame tells the key assignment', [event(at, 0, assign: DEFAULT_ASSIGN)])
      f.tick('then the steady state once', [event(at, 0)])
      f.tick('an identical frame drains nothing', [])
      f.keys = [1]
      f.tick('left press', [event(at, 1 | 4)])
      f.tick('left held', [event(at, 1)])
      f.tick('still held', [])
      f.keys = [2]
      f.tick('left up, right down', [event(at, 2 | 8 | 16)])
      f.keys = []
      f.tick('right up', [event(at, 32)])
      f.tick('nothing held', [event(at, 0)])
      f.tick('wheel notches are a one-off', [event(at, 0, wheel: -2)], wheel: -2)
      f.tick('the steady state is sent again after it', [event(at, 0)])
      f.mouse = [1279, 959, 1280, 960]
      f.tick('the pointer scales to the screen', [event([639, 479], 0)])
      f.mouse = [1280, 959, 1280, 960]
      f.tick('the right edge is outside', [event(nil, 0)])
      f.mouse = [1279, 959, 1280, 960]
      f.tick('a smaller screen', [event([319, 239], 0)], input: { 'screen' => [320, 240] })
    end
  end

  def test_double_clicks_within_and_past_24_ticks_and_6_pixels
    in_game do |game|
      f = Frames.new(self, game)
      f.mouse = [200, 200, 640, 480]
      f.tick('first frame', [event([200, 200], 0, assign: DEFAULT_ASSIGN)])
      click = lambda do |label, at, double|
        f.mouse = [*at, 640, 480]
        f.keys = [1]
        f.tick(label, [event(at, 1 | 4, double: double)])
        f.keys = []
        f.tick("#{label}, released", [event(at, 16)])
      end
      click.call('first press at tick 2', [200, 200], false)
      click.call('6 pixels away on both axes, tick 4', [206, 194], true)
      click.call('a third press starts a new pair, tick 6', [206, 194], false)
      click.call('7 pixels away is a new first press, tick 8', [213, 194], false)
      f.tick('steady', [event([213, 194], 0)])
      f.idle(23)
      click.call('25 ticks later is a new first press, tick 33', [213, 194], false)
      f.tick('steady', [event([213, 194], 0)])
      f.idle(21)
      click.call('24 ticks later is a double click, tick 57', [213, 194], true)
    end
  end

  def test_drag_starts_past_6_pixels_and_lasts_until_release
    in_game do |game|
      f = Frames.new(self, game)
      f.mouse = [300, 300, 640, 480]
      f.tick('first frame', [event([300, 300], 0, assign: DEFAULT_ASSIGN)])
      f.keys = [1]
      f.tick('press', [event([300, 300], 1 | 4)])
      f.mouse = [306, 306, 640, 480]
      f.tick('6 pixels held is no drag', [event([306, 306], 1)])
      f.mouse = [300, 307, 640, 480]
      f.tick('7 pixels starts a drag', [event([300, 307], 1 | 64)])
      f.mouse = [300, 300, 640, 480]
      f.tick('back where it began, still dragging', [event([300, 300], 1 | 64)])
      f.keys = []
      f.tick('release ends it', [event([300, 300], 16)])
      f.tick('steady', [event([300, 300], 0)])
    end
  end

  def test_watched_keys_and_refused_requests
    in_game do |game|
      f = Frames.new(self, game)
      f.mouse = nil
      f.tick('first frame', [event(nil, 0, assign: DEFAULT_ASSIGN)])
      f.keys = [65]
      f.tick('a key held when watched is held only', [event(nil, 0, keys: { 65 => 1 })],
             input: { 'watch' => [65, 66] })
      f.tick('held', [])
      f.keys = []
      f.tick('released', [event(nil, 0)])
      f.keys = [66, 65]
      f.tick('both went down, in ascending order', [event(nil, 0, keys: { 65 => 3, 66 => 3 })])
      f.tick('both held', [event(nil, 0, keys: { 65 => 1, 66 => 1 })])
      f.tick('66 unwatched', [event(nil, 0, keys: { 65 => 1 })], input: { 'unwatch' => [66] })

      assert_equal error_envelope('bad_request', 'There is no key code 255.'),
                   f.call({ 'input' => { 'watch' => [255], 'screen' => [320, 240] } })
      assert_equal error_envelope('bad_request', 'The screen cannot be [0, 480].'),
                   f.call({ 'input' => { 'screen' => [0, 480] } })
      assert_equal error_envelope('bad_request', 'No ui model is named Input.'),
                   f.call({ 'buttons' => 3, 'Input' => {} })
      assert_equal error_envelope('bad_request', 'Expected a Hash, found an Array.'),
                   f.call({ 'input' => { 'device' => [] } })
      f.mouse = [320, 240, 640, 480]
      f.tick('the screen of the refused request was not applied', [event([320, 240], 0, keys: { 65 => 1 })])
    end
  end
end
