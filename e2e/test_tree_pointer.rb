# The component tree's pointer as the scripts of the Android player meet it: frames ticked with the
# device report (the pointer [x, y, width, height], held key 1 for the left button and 2 for the right,
# the wheel) and the game's buttons, each frame's "ui.tree" event compared byte for byte with Ruby's
# own Marshal.dump of the Hash the scripts expect (key order included).
require_relative 'harness'
require_relative 'tree_frames'

class TestTreePointer < Minitest::Test
  include QW::TreeScenarios

  CONFIRM = 0

  LEFT = 1
  RIGHT = 2
  LEFT_ALT = 164

  def at(x, y) = [x, y, 640, 480]

  def test_over_hover_and_the_state_bits_together
    frames do |f|
      # The window focuses its first button as it opens.
      f.setup({ 'add' => [window(1), part(2, 1, 'button'), part(3, 1, 'button')] })
      f.mouse = at(10, 5)
      f.step('onto the focused button', { 'states' => { 2 => 5 }, 'events' => [[2, 'hover', true]], 'over' => 1 })
      f.step('pressed there', { 'states' => { 2 => 7 } }, keys: [LEFT])
      f.step('released: a click', { 'states' => { 2 => 5 }, 'events' => [[2, 'click']], 'cues' => ['ok'] })
      f.mouse = at(10, 25)
      f.step('onto the next one', { 'states' => { 3 => 1, 2 => 4 },
                                    'events' => [[2, 'hover', false], [3, 'hover', true]] })
      f.step('still', nil)
      f.mouse = nil
      f.step('out of the window', { 'states' => { 3 => 0 }, 'events' => [[3, 'hover', false]], 'over' => nil })
    end
  end

  def test_a_press_raises_its_root_and_a_release_elsewhere_clicks_nothing
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'button'), window(5, { 'at' => [100, 0] }), part(6, 5, 'button')] })
      f.mouse = at(50, 5)
      f.step('a press on the lower window raises it',
             { 'states' => { 2 => 7, 6 => 0 }, 'events' => [[2, 'hover', true], [6, 'blur'], [2, 'focus']],
               'order' => [5, 1], 'over' => 1 }, keys: [LEFT])
      f.mouse = at(250, 5)
      f.step('held onto the other window', { 'states' => { 6 => 1, 2 => 4 },
                                             'events' => [[2, 'hover', false], [6, 'hover', true]], 'over' => 5 },
             keys: [LEFT])
      f.step('released there: no click', nil)
      f.step('a press there raises that window', { 'states' => { 6 => 7, 2 => 0 },
                                                   'events' => [[2, 'blur'], [6, 'focus']], 'order' => [1, 5] },
             keys: [LEFT])
      f.step('and its release clicks', { 'states' => { 6 => 5 }, 'events' => [[6, 'click']], 'cues' => ['ok'] })
    end
  end

  def test_a_press_outside_closes_the_root_that_closes_outside
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'button'),
                          window(5, { 'at' => [300, 0], 'close_outside' => true }), part(6, 5, 'button')] })
      f.mouse = at(10, 5)
      f.step('the press closes it and goes no further',
             { 'states' => { 2 => 5 }, 'events' => [[2, 'hover', true], [5, 'close', 'outside'], [2, 'focus']],
               'cues' => ['cancel'], 'order' => [1], 'over' => 1 }, keys: [LEFT])
      f.step('so its release clicks nothing', nil)
    end
  end

  def list(props = {}) = part(2, 1, 'list', { 'rows' => 3, 'height' => 60, 'row_height' => 20 }.merge(props))

  def test_a_list_outside_layer_windows_follows_the_pointer_and_a_double_click_submits_once
    frames do |f|
      f.setup({ 'add' => [window(1), list({ 'index' => 0 })] })
      f.mouse = at(10, 25)
      f.step('the cursor follows', { 'states' => { 2 => 5 }, 'events' => [[2, 'hover', true], [2, 'change', 1]],
                                     'over' => 1 })
      f.step('pressed', { 'states' => { 2 => 7 } }, keys: [LEFT])
      f.step('one click submits', { 'states' => { 2 => 5 }, 'events' => [[2, 'submit', 1]], 'cues' => ['ok'] })
      f.step('the second press of a double click', { 'states' => { 2 => 7 } }, keys: [LEFT])
      f.step('submits nothing again', { 'states' => { 2 => 5 } })
    end
  end

  def test_a_list_in_a_layer_window_hovers_its_rows_and_the_second_click_submits
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true }), list({ 'index' => 0 })] })
      f.mouse = at(10, 25)
      # In a layer window the hovered component has no hover bit (the window shows its focus); pressed it has.
      f.step('the row is hovered', { 'events' => [[2, 'hover', true], [2, 'hover_row', 1]], 'over' => 1 })
      f.step('the press moves the cursor', { 'states' => { 2 => 6 }, 'events' => [[2, 'change', 1]] }, keys: [LEFT])
      f.step('the release chooses nothing yet', { 'states' => { 2 => 4 } })
      25.times { f.setup({}) }
      f.setup({}, keys: [LEFT])
      f.step('a click on the cursor row submits it', { 'states' => { 2 => 4 }, 'events' => [[2, 'submit', 1]],
                                                       'cues' => ['ok'] })
      f.mouse = at(10, 45)
      f.step('the next row is hovered', { 'events' => [[2, 'hover_row', 2]] })
      f.mouse = at(300, 300)
      f.step('off the list', { 'events' => [[2, 'hover', false], [2, 'hover_row', -1]], 'over' => nil })
    end
  end

  def test_a_slider_follows_the_pressed_pointer_and_a_rating_previews_its_cells
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'slider', { 'number_max' => 100 }),
                          part(3, 1, 'slider', { 'cells' => 20, 'number_max' => 5, 'number' => 3 })] })
      f.mouse = at(100, 5)
      # A slider dragged is no pressed component: only the hover bit joins the focus.
      f.step('a press sets the number under it', { 'states' => { 2 => 5 },
                                                   'events' => [[2, 'hover', true], [2, 'number', 50]], 'over' => 1 },
             keys: [LEFT])
      f.mouse = at(150, 5)
      f.step('dragged', { 'events' => [[2, 'number', 75]] }, keys: [LEFT])
      f.step('let go', nil)
      f.mouse = at(45, 25)
      f.step('onto the rating\'s third cell', { 'states' => { 3 => 1, 2 => 4 },
                                                'events' => [[2, 'hover', false], [3, 'hover', true], [3, 'preview', 3]] })
      f.mouse = at(65, 25)
      f.step('its fourth', { 'events' => [[3, 'preview', 4]] })
      f.setup({}, keys: [LEFT])
      f.step('clicked', { 'states' => { 3 => 5 }, 'events' => [[3, 'number', 4]] })
      f.setup({}, keys: [LEFT])
      f.step('the chosen cell clicked again clears it', { 'states' => { 3 => 5 }, 'events' => [[3, 'number', 0]] })
    end
  end

  def test_after_a_reset_the_pointer_drags_no_forgotten_slider
    frames do |f|
      slider = { 'add' => [window(1), part(2, 1, 'slider', { 'number_max' => 100 })] }
      f.setup(slider)
      f.mouse = at(100, 5)
      f.setup({}, keys: [LEFT])
      f.call('ui.tree.reset', nil)
      f.setup(slider, keys: [LEFT])
      f.mouse = at(150, 5)
      f.step('held on, the new slider keeps its number', nil, keys: [LEFT])
    end
  end

  def test_the_arrows_of_a_numeric_field_step_it
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'button'),
                          part(3, 1, 'numeric_field', { 'number_arrows' => 16, 'number' => 5 })] })
      f.mouse = at(5, 25)
      f.setup({}, keys: [LEFT])
      f.step('the left arrow', { 'states' => { 3 => 5 }, 'events' => [[3, 'number', 4]], 'cues' => ['cursor'] })
      f.mouse = at(195, 25)
      f.setup({}, keys: [LEFT])
      f.step('the right arrow', { 'states' => { 3 => 5 }, 'events' => [[3, 'number', 5]], 'cues' => ['cursor'] })
      f.mouse = at(100, 25)
      f.setup({}, keys: [LEFT])
      f.step('between them nothing', { 'states' => { 3 => 5 } })
    end
  end

  def test_the_bar_thumb_is_dragged_and_the_track_pages
    frames do |f|
      # 20 rows, 5 shown: the thumb is 25 pixels of the 100 pixel track, on its right 8 pixels.
      f.setup({ 'add' => [window(1), list({ 'rows' => 20, 'height' => 100 })] })
      f.mouse = at(195, 80)
      f.step('a press below the thumb pages down', { 'states' => { 2 => 5 }, 'scroll' => { 2 => [5, 5, 20] },
                                                     'events' => [[2, 'hover', true]], 'over' => 1 },
             keys: [LEFT])
      f.setup({})
      f.mouse = at(195, 30)
      f.step('a press on the thumb grabs it', nil, keys: [LEFT])
      f.mouse = at(195, 80)
      f.step('dragged down', { 'scroll' => { 2 => [15, 5, 20] } }, keys: [LEFT])
      f.mouse = at(195, 200)
      f.step('past the bottom it stays at the end', nil, keys: [LEFT])
      f.setup({})
      f.mouse = at(195, 10)
      f.step('a press above the thumb pages up', { 'scroll' => { 2 => [10, 5, 20] } }, keys: [LEFT])
    end
  end

  def test_the_wheel_steps_a_numeric_field_and_scrolls_a_list_and_a_box
    frames do |f|
      f.setup({ 'add' => [window(1, { 'height' => 200 }), part(2, 1, 'numeric_field', { 'number' => 5 }),
                          part(3, 1, 'list', { 'rows' => 20, 'height' => 100, 'row_height' => 20, 'index' => 0 }),
                          part(4, 1, 'box', { 'scroll' => true, 'height' => 50 }),
                          part(5, 4, 'label', { 'height' => 200 })] })
      f.mouse = at(100, 5)
      f.setup({})
      f.step('up over the field', { 'events' => [[2, 'number', 6]], 'cues' => ['cursor'] }, wheel: 1)
      f.mouse = at(100, 50)
      f.setup({})
      f.step('down over the list: two rows, the cursor kept in sight',
             { 'scroll' => { 3 => [2, 5, 20] }, 'events' => [[3, 'change', 2]] }, wheel: -2)
      f.mouse = at(100, 130)
      f.setup({})
      f.step('down over the box: 24 pixels', { 'rects' => { 5 => [0, 96, 200, 200] }, 'scroll' => { 4 => [24, 50, 200] } },
             wheel: -1)
    end
  end

  def test_right_presses_ask_for_the_context_menu_or_sound_the_buzzer
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true }), part(2, 1, 'box', { 'context_menu' => true, 'height' => 60 }),
                          part(3, 2, 'list', { 'rows' => 3, 'height' => 60, 'row_height' => 20,
                                               'disabled_rows' => [2] }),
                          part(4, 1, 'button')], 'focus' => 4 })
      f.mouse = at(10, 25)
      f.setup({})
      f.step('a right press on a row', { 'states' => { 3 => 4, 4 => 0 },
                                         'events' => [[4, 'blur'], [3, 'focus'], [3, 'change', 1],
                                                      [2, 'context', 10, 25]] }, keys: [RIGHT])
      f.mouse = at(10, 45)
      f.setup({})
      f.step('on a disabled row', { 'cues' => ['buzzer'] }, keys: [RIGHT])
    end
  end

  def test_holding_the_pads_confirm_opens_the_context_menu_at_the_cursor_row
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true, 'at' => [10, 10] }),
                          part(2, 1, 'box', { 'context_menu' => true, 'height' => 100 }),
                          part(3, 2, 'list', { 'rows' => 5, 'height' => 100, 'row_height' => 20, 'index' => 1 })],
                'focus' => 3 })
      f.setup({})
      f.step('Confirm goes down: the hold starts', nil, buttons: went(CONFIRM))
      28.times { f.setup({}, buttons: held(CONFIRM)) }
      f.step('the 29th tick held', nil, buttons: held(CONFIRM))
      f.step('the 30th opens it under the cursor row', { 'events' => [[2, 'context', 10, 50]] },
             buttons: held(CONFIRM))
      f.step('once', nil, buttons: held(CONFIRM))
      f.setup({})
      f.setup({}, buttons: went(CONFIRM))
      9.times { f.setup({}, buttons: held(CONFIRM)) }
      f.step('let go sooner: a Confirm', { 'events' => [[3, 'submit', 1]], 'cues' => ['ok'] })
    end
  end

  def test_a_tooltip_shows_after_thirty_still_ticks_and_hides_on_the_next_move
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'label', { 'tooltip' => true })] })
      f.mouse = at(10, 5)
      f.step('onto the label', { 'states' => { 2 => 1 }, 'events' => [[2, 'hover', true]], 'over' => 1 })
      28.times { f.setup({}) }
      f.step('the 29th still tick', nil)
      f.step('the 30th', { 'tooltip' => [2, 10, 5] })
      f.mouse = at(11, 5)
      f.step('one pixel on', { 'tooltip' => nil })
    end
  end

  def test_alt_held_leaves_only_over
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'button'), part(3, 1, 'button')] })
      f.mouse = at(10, 25)
      f.step('over follows', { 'over' => 1 }, keys: [LEFT_ALT])
      f.step('a press does nothing', nil, keys: [LEFT_ALT, LEFT])
      f.step('nor its release', nil, keys: [LEFT_ALT])
      f.step('let go, hover comes', { 'states' => { 3 => 1 }, 'events' => [[3, 'hover', true]] })
    end
  end
end
