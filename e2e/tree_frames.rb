# One game context ticked frame by frame for the component tree's tests: each frame carries the
# game's pad buttons, the device report (the keys held, the pointer, the wheel) and the tree's change,
# and a checked frame's "ui.tree" event is compared byte for byte with Ruby's own Marshal.dump of the
# Hash the scripts expect (key order included).
require_relative 'harness'

module QW
  class TreeFrames
    # The device pointer, [x, y, width, height], or nil when the pointer is outside the window;
    # kept from frame to frame until set again.
    attr_accessor :mouse

    def initialize(test, game)
      @test = test
      @game = game
      @ctx = game.open_context
      @frame = 0
      @mouse = nil
    end

    def call(topic, request) = @game.call(@ctx, topic, request)

    # One frame; answers its drained events.
    def frame(buttons, keys, change, edit: nil, typed: nil, wheel: nil, extra: 0)
      device = { 'mouse' => @mouse, 'keys' => keys }
      device['wheel'] = wheel if wheel
      device['typed'] = typed if typed
      request = { 'buttons' => buttons, 'extra_buttons' => extra, 'input' => { 'device' => device } }
      request['edit'] = edit if edit
      request['tree'] = change
      answer = @game.call(@ctx, 'ui.tick', request)
      @test.assert answer.empty?, "ui.tick answered #{answer.value.inspect}"
      @frame += 1
      @game.events(@ctx, @frame)
    end

    # A frame whose "ui.tree" event is not checked (it lays new components out).
    def setup(change, buttons: 0, keys: [], **rest)
      frame(buttons, keys, change, **rest)
    end

    # A frame whose "ui.tree" event must be `expected` exactly (nil: no event).
    def step(label, expected, buttons: 0, keys: [], change: {}, **rest)
      tree = frame(buttons, keys, change, **rest).select { |topic, _| topic == 'ui.tree' }
      if expected.nil?
        @test.assert_empty tree, "#{label}: expected no ui.tree event"
      else
        @test.assert_equal [['ui.tree', expected]], tree, label
        @test.assert_equal Marshal.dump([['ui.tree', expected]]).b, Marshal.dump(tree).b, label
      end
      tree
    end
  end

  # What the tree's tests share: frames of one game, the game's pad bits and the usual components.
  module TreeScenarios
    include Scenarios

    # The game's pad buttons: bit 0 up to 7 went down, 8 up to 15 repeated, 16 up to 23 held.
    def went(button) = (1 << button) | (1 << (button + 8)) | (1 << (button + 16))
    def repeated(button) = (1 << (button + 8)) | (1 << (button + 16))
    def held(button) = 1 << (button + 16)

    def frames
      in_game { |game| yield TreeFrames.new(self, game) }
    end

    def window(id, props = {}) = [id, nil, 'window', nil, { 'at' => [0, 0], 'width' => 200 }.merge(props)]

    def part(id, parent, kind, props = {}) = [id, parent, kind, nil, { 'height' => 20 }.merge(props)]
  end
end
