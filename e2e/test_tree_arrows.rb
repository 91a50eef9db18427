# The component tree's arrows, Tab, shoulders and steppers as the game's scripts meet them: frames
# ticked with the game's buttons and the device report of the keys held, each frame's "ui.tree"
# event compared byte for byte with Ruby's own Marshal.dump of the Hash the scripts expect.
require_relative 'harness'
require_relative 'tree_frames'

class TestTreeArrows < Minitest::Test
  include QW::TreeScenarios

  # The game's pad buttons.
  CONFIRM = 0
  UP = 2
  DOWN = 3
  LEFT = 4
  RIGHT = 5
  L = 6
  R = 7

  TAB = 9
  SHIFT = 16
  PAGE_UP = 33
  PAGE_DOWN = 34

  # The cursor of list `id` moved to `row` by a key, its scroll values [top, shown, total] when they changed.
  def changed(id, row, scroll = nil)
    report = { 'events' => [[id, 'change', row]], 'cues' => ['cursor'] }
    scroll ? { 'scroll' => { id => scroll } }.merge(report) : report
  end

  def moved(from, to) = { 'states' => { to => 4, from => 0 }, 'events' => [[from, 'blur'], [to, 'focus']],
                          'cues' => ['cursor'] }

  def test_the_focus_moves_down_and_across_by_geometry_then_confirms
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'button'),
                          part(3, 1, 'box', { 'layout' => 'row' }),
                          part(4, 3, 'button', { 'width' => 60 }), part(5, 3, 'button', { 'width' => 60 })] })
      f.step('Down to the row below', moved(2, 4), buttons: went(DOWN))
      f.step('Right across the row', moved(4, 5), buttons: went(RIGHT))
      f.step('Up back above', moved(5, 2), buttons: went(UP))
      f.step('Confirm the focus', { 'events' => [[2, 'click']], 'cues' => ['ok'] }, buttons: went(CONFIRM))
    end
  end

  def test_along_a_row_and_leaving_it_when_told
    frames do |f|
      f.setup({ 'add' => [window(1, { 'leave_told' => true, 'layout' => 'row' }),
                          part(2, 1, 'button', { 'width' => 60 }), part(3, 1, 'button', { 'width' => 60 })] })
      f.step('Right along the row', moved(2, 3), buttons: went(RIGHT))
      f.step('Right past its end leaves', { 'events' => [[1, 'leave', 'right']] }, buttons: went(RIGHT))
      f.step('Left back', moved(3, 2), buttons: went(LEFT))
      f.step('Left past its start leaves', { 'events' => [[1, 'leave', 'left']] }, buttons: went(LEFT))
      f.step('Down with nothing below leaves', { 'events' => [[1, 'leave', 'down']] }, buttons: went(DOWN))
    end
  end

  def test_a_list_cursor_changes_scrolls_into_sight_stops_held_and_wraps_fresh_in_a_layer
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true }),
                          part(2, 1, 'list', { 'rows' => 10, 'index' => 7, 'height' => 60, 'row_height' => 20 })],
                'focus' => 2 })
      f.step('Down', changed(2, 8, [6, 3, 10]), buttons: went(DOWN))
      f.step('held Down to the last row', changed(2, 9, [7, 3, 10]),
             buttons: repeated(DOWN))
      f.step('held Down stops there', nil, buttons: repeated(DOWN))
      f.step('a fresh Down wraps', changed(2, 0, [0, 3, 10]), buttons: went(DOWN))
      f.step('a fresh Up wraps back', changed(2, 9, [7, 3, 10]), buttons: went(UP))
    end
  end

  def test_tab_goes_into_a_layer_windows_first_text_field_and_back
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true }), part(2, 1, 'button'), part(3, 1, 'button'),
                          part(4, 1, 'text_field'), part(5, 1, 'text_field')] })
      f.setup({ 'focus' => 3 })
      f.step('Tab into the first field', moved(3, 4).merge('taken' => [TAB]), keys: [TAB])
      f.step('Tab held', nil, keys: [TAB])
      f.step('released', nil)
      f.step('Tab again goes back', moved(4, 3).merge('taken' => [TAB]), keys: [TAB])
    end
  end

  def test_tabs_step_by_the_shoulders_and_by_tab_with_shift
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true }), part(2, 1, 'tabs'), part(3, 1, 'button')] })
      f.setup({ 'focus' => 3 })
      f.step('R', { 'events' => [[2, 'step', 1]], 'cues' => ['cursor'] }, buttons: went(R))
      f.step('L', { 'events' => [[2, 'step', -1]], 'cues' => ['cursor'] }, buttons: went(L))
      f.step('Tab', { 'events' => [[2, 'step', 1]], 'cues' => ['cursor'], 'taken' => [TAB] }, keys: [TAB])
      f.step('released', nil)
      f.step('Shift and Tab', { 'events' => [[2, 'step', -1]], 'cues' => ['cursor'], 'taken' => [TAB] },
             keys: [SHIFT, TAB])
    end
  end

  def paging_list(props = {}) = part(2, 1, 'list', { 'rows' => 30, 'index' => 0, 'height' => 100, 'row_height' => 20,
                                                      'shoulder_pages' => true }.merge(props))

  def test_a_list_pages_by_the_shoulders
    frames do |f|
      f.setup({ 'add' => [window(1), paging_list], 'focus' => 2 })
      f.step('R pages down by the rows shown', changed(2, 5, [5, 5, 30]),
             buttons: went(R))
      f.step('L pages back up', changed(2, 0, [0, 5, 30]), buttons: went(L))
    end
  end

  def test_in_a_layer_page_up_and_page_down_held_page_the_focused_list
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true }), paging_list], 'focus' => 2 })
      f.step('R with Page Down held', changed(2, 5, [5, 5, 30]),
             buttons: went(R), keys: [PAGE_DOWN])
      f.step('released', nil)
      f.step('L with Page Up held', changed(2, 0, [0, 5, 30]),
             buttons: went(L), keys: [PAGE_UP])
    end
  end

  def test_a_numeric_field_and_a_slider_step_and_buzz_at_their_limits
    frames do |f|
      f.setup({ 'add' => [window(1),
                          part(2, 1, 'numeric_field', { 'number' => 5, 'number_step' => 2, 'number_max' => 6,
                                                        'confirm_to_type' => true }),
                          part(3, 1, 'slider', { 'number' => 35, 'number_max' => 100, 'number_step' => 10 })],
                'focus' => 2 })
      f.step('Right steps the field to its max', { 'events' => [[2, 'number', 6]], 'cues' => ['cursor'] },
             buttons: went(RIGHT))
      f.step('Right at the max buzzes', { 'cues' => ['buzzer'] }, buttons: went(RIGHT))
      f.setup({ 'focus' => 3 })
      f.step('Left steps the snapped slider', { 'events' => [[3, 'number', 30]], 'cues' => ['cursor'] },
             buttons: went(LEFT))
    end
  end

  def test_a_list_whose_rows_drop_below_its_cursor_moves_it_at_the_next_settle
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'list', { 'rows' => 10, 'index' => 8, 'height' => 60,
                                                             'row_height' => 20 })],
                'focus' => 2 })
      # Settled, not stepped: the cursor moves without a cue.
      f.step('the rows drop', { 'scroll' => { 2 => [1, 3, 4] }, 'events' => [[2, 'change', 3]] },
             change: { 'set' => [[2, { 'rows' => 4 }]] })
    end
  end

  def test_round_lists_and_lists_leaving_their_ends_up_to_a_field
    frames do |f|
      f.setup({ 'add' => [window(1), part(3, 1, 'text_field'),
                          part(2, 1, 'list', { 'rows' => 5, 'index' => 0, 'round' => true, 'heading_rows' => [4],
                                               'height' => 100, 'row_height' => 20 }),
                          part(4, 1, 'list', { 'rows' => 5, 'index' => 0, 'leave_ends' => true, 'up_to' => 3,
                                               'height' => 100, 'row_height' => 20 })],
                'focus' => 2 })
      f.step('Up on the first row of a round list lands on the last selectable row', changed(2, 3), buttons: went(UP))
      f.step('held Up steps on up', changed(2, 2), buttons: repeated(UP))
      f.setup({ 'focus' => 4 })
      f.step('Up on the first row leaves up to the field', moved(4, 3), buttons: went(UP))
    end
  end

  def test_cells_of_a_grid_list_and_the_sides_of_value_rows
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true }),
                          part(2, 1, 'list', { 'rows' => 6, 'row_cells' => 3, 'index' => 2, 'height' => 100,
                                               'row_height' => 20 }),
                          part(3, 1, 'list', { 'rows' => 3, 'index' => 1, 'sides' => true, 'value_rows' => [1] })],
                'focus' => 2 })
      f.step('Right from the end of a line', changed(2, 3), buttons: went(RIGHT))
      f.step('Right along the line', changed(2, 4), buttons: went(RIGHT))
      f.step('Right along the line again', changed(2, 5), buttons: went(RIGHT))
      f.step('held Right at the last cell stops', nil, buttons: repeated(RIGHT))
      f.step('a fresh Right wraps to the first', changed(2, 0), buttons: went(RIGHT))
      f.setup({ 'focus' => 3 })
      f.step('Left on a value row', { 'events' => [[3, 'side', 1, -1]] }, buttons: went(LEFT))
      f.step('Right on a value row', { 'events' => [[3, 'side', 1, 1]] }, buttons: went(RIGHT))
    end
  end

  def test_a_select_steps_and_an_enterable_box_is_entered_by_confirm
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'select'),
                          part(3, 1, 'box', { 'enter' => true, 'focusable' => true, 'height' => 40 }),
                          part(4, 3, 'button')], 'focus' => 2 })
      f.step('Left on a select', { 'events' => [[2, 'step', -1]], 'cues' => ['cursor'] }, buttons: went(LEFT))
      f.step('Right on a select', { 'events' => [[2, 'step', 1]], 'cues' => ['cursor'] }, buttons: went(RIGHT))
      f.setup({ 'focus' => 3 })
      f.step('Confirm enters the box', { 'states' => { 4 => 4, 3 => 0 },
                                        'events' => [[3, 'blur'], [3, 'went_in'], [4, 'focus']], 'cues' => ['cursor'] },
             buttons: went(CONFIRM))
    end
  end

  def test_a_carried_row_stays_within_its_span
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'list', { 'rows' => 10, 'index' => 4, 'moving' => true,
                                                             'move_span' => [3, 5], 'height' => 200,
                                                             'row_height' => 20 })], 'focus' => 2 })
      f.step('Down carries the row', changed(2, 5), buttons: went(DOWN))
      f.step('Down past the span buzzes', { 'cues' => ['buzzer'] }, buttons: went(DOWN))
      f.step('Up carries it back', changed(2, 4), buttons: went(UP))
    end
  end

  def test_toggles_follow_the_side_arrows_and_the_cursor_keeps_them_in_its_row
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'list', { 'rows' => 3, 'index' => 0, 'toggle_rows' => [2, 0, 1],
                                                             'height' => 60, 'row_height' => 20 })], 'focus' => 2 })
      toggled = ->(row, t) { { 'events' => [[2, 'toggle_cursor', row, t]], 'cues' => ['cursor'] } }
      f.step('Right onto the first toggle', toggled.(0, 0), buttons: went(RIGHT))
      f.step('Right onto the second', toggled.(0, 1), buttons: went(RIGHT))
      f.step('Right past the last', nil, buttons: went(RIGHT))
      f.step('Down to a row without toggles',
             { 'events' => [[2, 'change', 1], [2, 'toggle_cursor', 1, -1]], 'cues' => ['cursor'] }, buttons: went(DOWN))
      f.step('Left there', nil, buttons: went(LEFT))
      f.step('Down again', changed(2, 2), buttons: went(DOWN))
      f.step('Right onto its toggle', toggled.(2, 0), buttons: went(RIGHT))
    end
  end
end
