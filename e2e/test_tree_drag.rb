# The component tree's drag and drop as the game's scripts meet it: items carried between the drop
# zones of a container by the pad's keys (and, below, by the pointer), each frame's "ui.tree" event
# compared byte for byte with Ruby's own Marshal.dump of the Hash the scripts expect.
require_relative 'harness'
require_relative 'tree_frames'

class TestTreeDrag < Minitest::Test
  include QW::TreeScenarios

  # The game's pad buttons.
  CONFIRM = 0
  CANCEL = 1
  UP = 2
  DOWN = 3
  LEFT = 4
  RIGHT = 5

  LEFT_BUTTON = 1  # the held key of the device report

  def item(id, zone, props = {}) = part(id, zone, 'button', { 'drag' => true }.merge(props))

  def zone(id, parent, props = {}) = [id, parent, 'box', nil, { 'drop_zone' => true }.merge(props)]

  # Window 1 holding button 5 and container 2, whose zones 3 (items 10, 11, 12) and 4 (items 20, 21)
  # are stacked; item 10 has the focus.
  def two_zones(f, window: {}, first: {}, container: true)
    f.setup({ 'add' => [window(1, window), part(5, 1, 'button'),
                        [2, 1, 'box', nil, { 'drop_container' => container }],
                        zone(3, 2, first), item(10, 3), item(11, 3), item(12, 3),
                        zone(4, 2), item(20, 4), item(21, 4)],
              'focus' => 10 })
  end

  def at(x, y) = [x, y, 640, 480]

  def lift(item, zone, place) = { 'events' => [[item, 'lift'], [zone, 'target', place]], 'cues' => ['ok'] }

  def target(zone, place, from = nil)
    events = from ? [[from, 'target', -1], [zone, 'target', place]] : [[zone, 'target', place]]
    { 'events' => events, 'cues' => ['cursor'] }
  end

  def test_confirm_lifts_the_arrows_carry_within_and_across_zones_and_confirm_puts_down
    frames do |f|
      two_zones(f)
      f.step('Confirm lifts the focus', lift(10, 3, 0), buttons: went(CONFIRM))
      f.step('Down moves its place', target(3, 1), buttons: went(DOWN))
      f.step('Down to the end of its zone', target(3, 2), buttons: went(DOWN))
      f.step('Down past the end enters the next zone first', target(4, 0, 3), buttons: went(DOWN))
      f.step('Down', target(4, 1), buttons: went(DOWN))
      f.step('Down to the end of the last zone', target(4, 2), buttons: went(DOWN))
      f.step('past the last zone', { 'cues' => ['buzzer'] }, buttons: went(DOWN))
      f.step('Up', target(4, 1), buttons: went(UP))
      f.step('Up to the start of the zone', target(4, 0), buttons: went(UP))
      f.step('Up past the start goes to the end of the zone before', target(3, 2, 4), buttons: went(UP))
      f.step('Right to the next zone keeps the place', target(4, 2, 3), buttons: went(RIGHT))
      f.step('Right past the last zone', { 'cues' => ['buzzer'] }, buttons: went(RIGHT))
      f.step('Confirm puts it down',
             { 'events' => [[10, 'unlift'], [4, 'target', -1], [2, 'drop', 10, 3, 4, 2]], 'cues' => ['ok'] },
             buttons: went(CONFIRM))
      f.step('the arrows move the focus again',
             { 'states' => { 11 => 4, 10 => 0 }, 'events' => [[10, 'blur'], [11, 'focus']], 'cues' => ['cursor'] },
             buttons: went(DOWN))
    end
  end

  def test_in_a_row_zone_the_arrows_along_the_row_change_the_place
    frames do |f|
      two_zones(f, first: { 'layout' => 'row' })
      f.step('Confirm lifts', lift(10, 3, 0), buttons: went(CONFIRM))
      f.step('Right changes the place', target(3, 1), buttons: went(RIGHT))
      f.step('Left changes it back', target(3, 0), buttons: went(LEFT))
      f.step('Left before the first place and no zone before', { 'cues' => ['buzzer'] }, buttons: went(LEFT))
      f.step('Right twice', target(3, 1), buttons: went(RIGHT))
      f.step('Right again', target(3, 2), buttons: went(RIGHT))
      f.step('Down changes the zone, the place held at its end', target(4, 2, 3), buttons: went(DOWN))
      f.step('in a column zone Down changes the place again', { 'cues' => ['buzzer'] }, buttons: went(DOWN))
      f.step('Up within the column zone', target(4, 1), buttons: went(UP))
      f.step('Left goes back to the row zone', target(3, 1, 4), buttons: went(LEFT))
    end
  end

  def test_cancel_ends_the_carry_and_closes_nothing
    frames do |f|
      two_zones(f, window: { 'closable' => true })
      f.step('Confirm lifts', lift(10, 3, 0), buttons: went(CONFIRM))
      f.step('Down', target(3, 1), buttons: went(DOWN))
      f.step('Cancel', { 'events' => [[10, 'unlift'], [3, 'target', -1]], 'cues' => ['cancel'] },
             buttons: went(CANCEL))
      f.step('the next Cancel closes the window', { 'events' => [[1, 'close']], 'cues' => ['cancel'], 'order' => [] },
             buttons: went(CANCEL))
    end
  end

  def test_a_removed_zone_ends_the_carry_without_a_word
    frames do |f|
      two_zones(f)
      f.step('Confirm lifts', lift(10, 3, 0), buttons: went(CONFIRM))
      f.step('Right targets the other zone', target(4, 0, 3), buttons: went(RIGHT))
      tree = f.frame(0, [], { 'remove' => [4] }).select { |topic, _| topic == 'ui.tree' }
      events = tree.flat_map { |_, report| report.fetch('events', []) }
      assert_empty events, 'removing the target zone tells nothing'
      f.step('Down moves the focus, carrying nothing',
             { 'states' => { 11 => 4, 10 => 0 }, 'events' => [[10, 'blur'], [11, 'focus']], 'cues' => ['cursor'] },
             buttons: went(DOWN))
      f.step('Confirm lifts again', lift(11, 3, 1), buttons: went(CONFIRM))
    end
  end

  def test_a_focus_moved_outside_the_container_ends_the_carry
    frames do |f|
      two_zones(f)
      f.step('Confirm lifts', lift(10, 3, 0), buttons: went(CONFIRM))
      f.step('a focus inside the container keeps it',
             { 'states' => { 20 => 4, 10 => 0 }, 'events' => [[10, 'blur'], [20, 'focus']] },
             change: { 'focus' => 20 })
      f.step('the scripts move the focus out',
             { 'states' => { 5 => 4, 20 => 0 },
               'events' => [[20, 'blur'], [10, 'unlift'], [3, 'target', -1], [5, 'focus']] },
             change: { 'focus' => 5 })
      f.step('Confirm clicks as ever', { 'events' => [[5, 'click']], 'cues' => ['ok'] }, buttons: went(CONFIRM))
    end
  end

  def test_a_modal_root_opened_above_ends_the_carry
    frames do |f|
      two_zones(f)
      f.step('Confirm lifts', lift(10, 3, 0), buttons: went(CONFIRM))
      tree = f.frame(0, [], { 'add' => [window(7, { 'modal' => true, 'z' => 2000 }), part(8, 7, 'button')] })
              .select { |topic, _| topic == 'ui.tree' }
      events = tree.flat_map { |_, report| report.fetch('events', []) }
      assert_equal [[10, 'unlift'], [3, 'target', -1], [10, 'blur'], [8, 'focus']], events
      f.step('Confirm clicks in the modal window', { 'events' => [[8, 'click']], 'cues' => ['ok'] },
             buttons: went(CONFIRM))
    end
  end

  def test_without_a_container_confirm_presses_the_item_as_any_component
    frames do |f|
      two_zones(f, container: false)
      f.step('Confirm clicks', { 'events' => [[10, 'click']], 'cues' => ['ok'] }, buttons: went(CONFIRM))
      f.step('Down moves the focus',
             { 'states' => { 11 => 4, 10 => 0 }, 'events' => [[10, 'blur'], [11, 'focus']], 'cues' => ['cursor'] },
             buttons: went(DOWN))
    end
  end

  # The window's parts are stacked 20 pixels high from its top: button 5, then items 10, 11, 12
  # (zone 3) and 20, 21 (zone 4).
  def test_the_pointer_lifts_at_four_pixels_targets_and_drops
    frames do |f|
      two_zones(f)
      f.mouse = at(50, 30)
      f.step('onto item 10', { 'states' => { 10 => 5 }, 'events' => [[10, 'hover', true]], 'over' => 1 })
      f.step('pressed', { 'states' => { 10 => 7 } }, keys: [LEFT_BUTTON])
      f.mouse = at(52, 31)
      f.step('3 pixels do nothing', nil, keys: [LEFT_BUTTON])
      f.mouse = at(52, 32)
      f.step('4 pixels lift it', { 'states' => { 10 => 5 }, 'events' => [[10, 'lift'], [3, 'target', 0]],
                                   'cues' => ['ok'] }, keys: [LEFT_BUTTON])
      f.mouse = at(52, 95)
      f.step('below the middle of item 20 targets place 1 of zone 4',
             { 'states' => { 20 => 1, 10 => 4 },
               'events' => [[10, 'hover', false], [20, 'hover', true], [3, 'target', -1], [4, 'target', 1]] },
             keys: [LEFT_BUTTON])
      f.mouse = at(52, 85)
      f.step('above it, place 0', { 'events' => [[4, 'target', 0]] }, keys: [LEFT_BUTTON])
      f.step('released over the zone: put down',
             { 'events' => [[10, 'unlift'], [4, 'target', -1], [2, 'drop', 10, 3, 4, 0]], 'cues' => ['ok'] })
    end
  end

  def test_released_outside_every_zone_the_carry_ends_with_no_drop
    frames do |f|
      two_zones(f)
      f.mouse = at(50, 30)
      f.setup({}, keys: [LEFT_BUTTON])
      f.mouse = at(50, 10)
      f.step('onto button 5, outside the zones: lifted, no target moves',
             { 'states' => { 5 => 1, 10 => 4 },
               'events' => [[10, 'hover', false], [5, 'hover', true], [10, 'lift'], [3, 'target', 0]],
               'cues' => ['ok'] }, keys: [LEFT_BUTTON])
      f.step('released there: no drop and no click',
             { 'events' => [[10, 'unlift'], [3, 'target', -1]], 'cues' => ['cancel'] })
    end
  end

  def test_without_a_container_the_pointer_presses_and_clicks_the_item
    frames do |f|
      two_zones(f, container: false)
      f.mouse = at(50, 30)
      f.setup({}, keys: [LEFT_BUTTON])
      f.mouse = at(50, 36)
      f.step('moved 6 pixels: nothing lifts', nil, keys: [LEFT_BUTTON])
      f.step('released on it: a click', { 'states' => { 10 => 5 }, 'events' => [[10, 'click']], 'cues' => ['ok'] })
    end
  end
end
