# The component tree as the scripts meet it: changes through "ui.tree.layout" and as the tree's
# entry of "ui.tick", "ui.tree.reset", and the reports, each compared byte for byte with Ruby's own
# Marshal.dump of the Hash the scripts expect (so key order counts too).
require_relative 'harness'

class TestTree < Minitest::Test
  include QW::Scenarios

  ZONES = %w[top_left top top_right left center right bottom_left bottom bottom_right].freeze
  NO_ROOMS = ZONES.to_h { |zone| [zone, 0] }.freeze

  # One game context; `layout` answers the reply's bytes and value, `tick` the drained bytes.
  class Tree
    def initialize(test, game)
      @test = test
      @game = game
      @ctx = game.open_context
      @frame = 0
    end

    def layout(change) = @game.call(@ctx, 'ui.tree.layout', change)

    def reset = @game.call(@ctx, 'ui.tree.reset', nil)

    # One frame with the tree's entry; answers the drain of the frame.
    def tick(change)
      answer = @game.call(@ctx, 'ui.tick', { 'buttons' => 0, 'extra_buttons' => 0, 'tree' => change })
      @test.assert answer.empty?, "ui.tick answered #{answer.value.inspect}"
      @frame += 1
      @game.drain(@ctx, @frame)
    end
  end

  def tree
    in_game { |game| yield Tree.new(self, game) }
  end

  def window(id, x, y, props = {})
    [id, nil, 'window', nil, { 'at' => [x, y], 'width' => 200, 'height' => 100 }.merge(props)]
  end

  def button(id, parent, props = {}) = [id, parent, 'button', nil, { 'height' => 20 }.merge(props)]

  def assert_reply(expected, reply)
    assert_equal ok_envelope(expected), reply.value
    assert_equal Marshal.dump(ok_envelope(expected)).b, reply.bytes.b
  end

  def assert_posted(expected, drained)
    assert_equal [['ui.tree', expected]], drained.value
    assert_equal Marshal.dump([['ui.tree', expected]]).b, drained.bytes.b
  end

  def test_a_first_report_with_focus_order_and_docks
    tree do |t|
      reply = t.layout({ 'add' => [window(1, 10, 20), button(2, 1), button(3, 1)] })
      assert_reply({ 'rects' => { 1 => [10, 20, 200, 100], 2 => [10, 20, 200, 20], 3 => [10, 40, 200, 20] },
                     'states' => { 2 => 4 }, 'events' => [[2, 'focus']], 'order' => [1], 'docks' => NO_ROOMS },
                   reply)
      # Nothing changed: the topic answers an empty Hash, the tick posts nothing.
      assert_reply({}, t.layout({}))
      assert t.tick({}).empty?
    end
  end

  def test_refusals_come_in_the_order_given_and_skipped_entries_say_nothing
    tree do |t|
      reply = t.layout({ 'add' => [button(7, 5), window(5, 0, 0), [6, nil, 'castle', nil],
                                   [5, nil, 'box', nil], [8, 5, 'box', nil, { 'gap' => -2, 'grow' => 'x' }]] })
      refused = [[6, 'No component kind is named castle.', true],
                 [5, 'A component with the id 5 was added already.', true],
                 [8, 'The gap of a component cannot be -2.', false],
                 [8, 'Expected an Integer, found a String.', false]]
      assert_reply({ 'rects' => { 5 => [0, 0, 200, 100], 8 => [0, 0, 200, 0] }, 'refused' => refused, 'order' => [5], 'docks' => NO_ROOMS }, reply)
    end
  end

  def test_a_failed_change_resets_and_reports_resync_once
    tree do |t|
      t.layout({ 'add' => [window(1, 0, 0), button(2, 1)] })
      assert_posted({ 'resync' => 'Expected a Hash, found nil.' }, t.tick(nil))
      assert t.tick({}).empty?
      t.layout({ 'add' => [window(1, 0, 0)] })
      reply = t.layout({ 'add' => [[3, nil, 'box']] })
      assert_equal %w[resync], reply.value['value'].keys
      assert_reply({ 'resync' => reply.value['value']['resync'] }, reply)
      assert_reply({}, t.layout({}))
    end
  end

  def test_state_bits_lose_their_focus_with_a_zero_but_a_removed_id_is_not_told
    tree do |t|
      t.layout({ 'add' => [window(1, 0, 0), button(2, 1), button(3, 1)] })
      assert_reply({ 'states' => { 3 => 4, 2 => 0 }, 'events' => [[2, 'blur'], [3, 'focus']] },
                   t.layout({ 'focus' => 3 }))
      assert_reply({ 'states' => { 3 => 0 }, 'events' => [[3, 'blur']] }, t.layout({ 'blur' => 3 }))
      # Into the window: its remembered inner component.
      assert_reply({ 'states' => { 3 => 4 }, 'events' => [[3, 'focus']] }, t.layout({ 'focus_in' => 1 }))
      assert_reply({ 'states' => { 2 => 4 }, 'events' => [[2, 'focus']] }, t.layout({ 'remove' => [3] }))
    end
  end

  def test_the_order_after_opening_raising_and_z
    tree do |t|
      t.layout({ 'add' => [window(1, 0, 0), window(2, 300, 0)] })
      reply = t.layout({ 'add' => [[3, nil, 'dialog', nil, { 'width' => 50, 'height' => 50 }], window(4, 0, 200)] })
      assert_equal [1, 2, 4, 3], reply.value['value']['order']
      assert_reply({ 'order' => [2, 4, 3, 1] }, t.layout({ 'set' => [[1, { 'z' => 2000 }]] }))
      t.layout({ 'set' => [[2, { 'visible' => false }]] })
      drained = t.tick({ 'set' => [[2, { 'visible' => true }]] })
      assert_equal [4, 2, 3, 1], drained.value[0][1]['order']
    end
  end

  def test_a_removed_focus_goes_to_the_root_left_and_a_modal_root_holds_it
    tree do |t|
      t.layout({ 'add' => [window(1, 0, 0), button(2, 1), window(5, 300, 0), button(6, 5)] })
      # A dialog opens: it takes the focus, and while it stands no other root may.
      reply = t.layout({ 'add' => [[8, nil, 'dialog', nil, { 'width' => 50, 'height' => 50 }], button(9, 8)],
                         'focus' => 2 })
      assert_equal [[6, 'blur'], [9, 'focus']], reply.value['value']['events']
      assert_reply({ 'states' => { 6 => 4 }, 'events' => [[6, 'focus']], 'order' => [1, 5] },
                   t.layout({ 'remove' => [8] }))
      assert_reply({ 'states' => { 2 => 4 }, 'events' => [[2, 'focus']], 'order' => [1] },
                   t.layout({ 'remove' => [5] }))
    end
  end

  def test_reset_forgets_every_component
    tree do |t|
      t.layout({ 'add' => [window(1, 0, 0), button(2, 1)] })
      assert t.reset.empty?
      assert_reply({ 'rects' => { 1 => [0, 0, 200, 100] }, 'order' => [1] }, t.layout({ 'add' => [window(1, 0, 0)] }))
    end
  end
end
