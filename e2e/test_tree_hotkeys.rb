# The component tree's hotkeys, row moves, extra buttons and key capture as the scripts of the
# Android player meet them: frames ticked with the game's buttons, the extra buttons and the device
# report of the keys held, and each frame's "ui.tree" event compared byte for byte with Ruby's own
# Marshal.dump of the Hash the scripts expect (key order included). The game's key settings are its
# defaults: Shift gives the game's A, the A key its X, S its Y and D its Z.
require_relative 'harness'
require_relative 'tree_frames'

class TestTreeHotkeys < Minitest::Test
  include QW::TreeScenarios

  CANCEL = 1

  # The extra buttons A, X, Y, Z: bits 0 to 3 went down, 8 to 11 held, 12 to 15 the game's screen uses them.
  EXTRA = { 'A' => 0, 'X' => 1, 'Y' => 2, 'Z' => 3 }.freeze
  def extra_went(name) = (1 << EXTRA[name]) | (1 << (EXTRA[name] + 8))
  def extra_held(name) = 1 << (EXTRA[name] + 8)
  def extra_asked(name) = 1 << (EXTRA[name] + 12)

  M = 77        # no key of the game or the tree
  HOME = 36     # one of the tree's own keys
  A_KEY = 65    # the game's X
  G = 71        # free to bind
  H = 72        # free to bind
  ESCAPE = 27
  ENTER = 13
  LEFT_SHIFT = 160 # one of the game's own keys
  UP_KEY = 85   # U, moves a row up
  DOWN_KEY = 78 # N, moves a row down

  def test_a_hotkey_clicks_its_component_and_closes_a_root
    frames do |f|
      f.setup({ 'hotkeys' => { 'map' => [M], 'quit' => [82] },
                'add' => [window(1, { 'hotkey' => 'quit' }), part(2, 1, 'button'),
                          part(3, 1, 'button', { 'hotkey' => 'map' }), part(4, 1, 'label', { 'hotkey' => 'bag' })] })
      f.step('a button', { 'events' => [[3, 'click']], 'cues' => ['ok'], 'taken' => [M] }, keys: [M])
      f.step('held, it does not click again', nil, keys: [M])
      f.step('released', nil)
      f.step('a label is clicked without a cue', { 'events' => [[4, 'click']], 'taken' => [M] },
             keys: [M], change: { 'hotkeys' => { 'map' => [G], 'bag' => [M], 'quit' => [82] } })
      f.step('released', nil)
      f.step('a turned-off label buzzes', { 'cues' => ['buzzer'], 'taken' => [M] },
             keys: [M], change: { 'set' => [[4, { 'enabled' => false }]] })
      f.step('the root closes', { 'events' => [[1, 'close', 'hotkey']], 'taken' => [82], 'order' => [] },
             keys: [82])
    end
  end

  def test_the_topmost_declaring_component_wins
    frames do |f|
      f.setup({ 'hotkeys' => { 'map' => [M] },
                'add' => [window(1), part(2, 1, 'button', { 'hotkey' => 'map' })] })
      f.setup({ 'add' => [window(3, { 'z' => 2000 }), part(4, 3, 'button', { 'hotkey' => 'map' })] })
      f.step('the window on top', { 'events' => [[4, 'click']], 'cues' => ['ok'], 'taken' => [M] }, keys: [M])
      f.step('released', nil)
      f.setup({ 'set' => [[4, { 'visible' => false }]] })
      f.step('its part hidden, the one below', { 'events' => [[2, 'click']], 'cues' => ['ok'], 'taken' => [M] },
             keys: [M])
    end
  end

  def test_a_hotkey_stays_quiet_and_says_why
    frames do |f|
      f.setup({ 'hotkeys' => { 'map' => [M, 'No map in a town.'], 'home' => [HOME], 'bag' => [G] },
                'add' => [window(1, { 'layer' => true }), part(2, 1, 'button', { 'hotkey' => 'map' }),
                          part(3, 1, 'button', { 'hotkey' => 'home' }),
                          part(4, 1, 'button', { 'hotkey' => 'bag', 'visible' => false })] })
      f.step('off the scene, the own key, a hidden part',
             { 'quiet' => [['map', 'No map in a town.', false], ['home', "its key is one of the framework's own keys", false],
                           ['bag', 'its part is hidden', false]] }, keys: [M, HOME, G])
      f.setup({ 'set' => [[1, { 'held_under' => true }], [4, { 'visible' => true }]] })
      f.step('a window above holds the buttons',
             { 'quiet' => [['bag', "a window above holds the game's buttons", false]] }, keys: [G])
      # A window opened in the tick of the key and a typing field keep it quiet without a word; the
      # first reason met is the one kept, so the hidden part below says nothing either.
      f.setup({ 'set' => [[1, { 'held_under' => false }], [4, { 'visible' => false }]] })
      f.step('a window opened this tick', { 'rects' => { 5 => [0, 0, 200, 20], 6 => [0, 0, 200, 20] },
                                            'states' => { 6 => 4, 2 => 0 }, 'events' => [[2, 'blur'], [6, 'focus']],
                                            'order' => [1, 5] },
             keys: [G], change: { 'add' => [window(5, { 'z' => 2000 }), part(6, 5, 'button', { 'hotkey' => 'bag' })] })
      f.step('released', nil)
      f.step('then it is pressed', { 'events' => [[6, 'click']], 'cues' => ['ok'], 'taken' => [G] }, keys: [G])
      f.setup({ 'add' => [part(7, 5, 'text_field', { 'typing' => true })], 'focus' => 7 })
      f.step('a typing field', nil, keys: [G])
    end
  end

  def test_a_hotkey_on_an_extra_button_the_window_in_front_takes_clashes
    frames do |f|
      f.setup({ 'hotkeys' => { 'grab' => [A_KEY] },
                'add' => [window(1, { 'layer' => true, 'extra_buttons' => ['X'] }),
                          part(2, 1, 'button', { 'hotkey' => 'grab' })] })
      text = "the window in front takes the game's X button"
      f.step('the window takes X', { 'quiet' => [['grab', text, true]], 'clashes' => { 'grab' => text.dup } },
             keys: [A_KEY])
      f.step('released', nil)
      f.setup({ 'set' => [[1, { 'extra_buttons' => nil }]] })
      text = "the game's screen uses the game's X button"
      f.step("the game's screen uses X", { 'quiet' => [['grab', text, true]], 'clashes' => { 'grab' => text.dup } },
             keys: [A_KEY], extra: extra_asked('X'))
      f.step('released', nil)
      f.step('nobody uses X', { 'events' => [[2, 'click']], 'cues' => ['ok'], 'taken' => [A_KEY] }, keys: [A_KEY])
    end
  end

  def test_a_hotkey_code_of_zero_resyncs_and_a_reset_keeps_the_table
    frames do |f|
      f.setup({ 'hotkeys' => { 'map' => [M] }, 'add' => [window(1), part(2, 1, 'button', { 'hotkey' => 'map' })] })
      drained = f.setup({ 'hotkeys' => { 'map' => [0] } })
      tree = drained.find { |topic, _| topic == 'ui.tree' }.last
      assert_match(/\S/, tree['resync'])
      assert_nil f.call('ui.tree.reset', {}).value
      f.setup({ 'add' => [window(1), part(2, 1, 'button', { 'hotkey' => 'map' })] })
      f.step('the table kept', { 'events' => [[2, 'click']], 'cues' => ['ok'], 'taken' => [M] }, keys: [M])
    end
  end

  def test_move_hotkeys_move_the_cursor_row_or_say_why_not
    frames do |f|
      f.setup({ 'hotkeys' => { 'list_move_up' => [UP_KEY], 'list_move_down' => [DOWN_KEY] },
                'add' => [window(1, { 'layer' => true }),
                          part(2, 1, 'list', { 'rows' => 6, 'index' => 1, 'height' => 144, 'reorder' => true,
                                               'move_hotkeys' => true, 'row_groups' => [0, 0, 0, 0, 1, 1] })] })
      f.step('down', { 'events' => [[2, 'reorder', 1, 2]], 'cues' => ['cursor'], 'taken' => [DOWN_KEY] },
             keys: [DOWN_KEY])
      f.step('up', { 'events' => [[2, 'reorder', 2, 1]], 'cues' => ['cursor'], 'taken' => [UP_KEY] }, keys: [UP_KEY])
      refused = lambda do |label, name, text, key, change|
        f.step(label, { 'events' => [[2, 'move_refused', name, text]], 'cues' => ['buzzer'], 'taken' => [key] },
               keys: [key], change: change)
        f.setup({})
      end
      refused.call('into the next group', 'list_move_down', 'the row is at the end of its group', DOWN_KEY,
                   { 'set' => [[2, { 'index' => 3 }]] })
      refused.call('above the first row', 'list_move_up', 'the row is at the end of its group', UP_KEY,
                   { 'set' => [[2, { 'index' => 0 }]] })
      refused.call('below the last row', 'list_move_down', 'the row is at the end of its group', DOWN_KEY,
                   { 'set' => [[2, { 'index' => 5 }]] })
      refused.call('onto a heading', 'list_move_up', 'the row is at the end of its group', UP_KEY,
                   { 'set' => [[2, { 'index' => 2, 'heading_rows' => [1] }]] })
      refused.call('from a heading', 'list_move_down', "the cursor's row is a heading", DOWN_KEY,
                   { 'set' => [[2, { 'index' => 1 }]] })
      refused.call('from a turned-off row', 'list_move_down', "the cursor's row is turned off", DOWN_KEY,
                   { 'set' => [[2, { 'index' => 2, 'heading_rows' => nil, 'disabled_rows' => [2] }]] })
      refused.call('with no cursor', 'list_move_down', 'the cursor is on no row', DOWN_KEY,
                   { 'set' => [[2, { 'index' => nil }]] })
      refused.call('a turned-off list', 'list_move_down', 'the list is turned off', DOWN_KEY,
                   { 'set' => [[2, { 'index' => 0, 'enabled' => false }]] })
    end
  end

  def test_move_hotkeys_with_an_off_scene_text_stay_quiet
    frames do |f|
      f.setup({ 'hotkeys' => { 'list_move_down' => [DOWN_KEY, 'Sort the list first.'] },
                'add' => [window(1, { 'layer' => true }),
                          part(2, 1, 'list', { 'rows' => 3, 'index' => 0, 'height' => 72, 'reorder' => true,
                                               'move_hotkeys' => true })] })
      f.step('told', { 'quiet' => [['list_move_down', 'Sort the list first.', false]] }, keys: [DOWN_KEY])
    end
  end

  def test_extra_buttons_go_to_the_nearest_asking_component
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true, 'extra_buttons' => %w[X Y] }),
                          part(2, 1, 'box', { 'extra_buttons' => ['X'], 'height' => 40 }), part(3, 2, 'button')] })
      f.step('X to the box', { 'events' => [[2, 'button', 'X']], 'taken' => [A_KEY] }, extra: extra_went('X'))
      f.step('Y to the window, D taken', { 'events' => [[1, 'button', 'Y']], 'taken' => [83] }, extra: extra_went('Y'))
      f.step('Z nobody asks for', nil, extra: extra_went('Z'))
    end
  end

  def test_an_extra_button_held_since_the_window_opened_waits_for_its_release
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true, 'extra_buttons' => ['X'] }), part(2, 1, 'button')] },
              extra: extra_went('X'))
      f.step('still held', nil, extra: extra_held('X'))
      f.step('said to go down while never let go', nil, extra: extra_went('X'))
      f.step('released', nil)
      f.step('pressed again', { 'events' => [[1, 'button', 'X']], 'taken' => [A_KEY] }, extra: extra_went('X'))
    end
  end

  # A window with a button and a field that captures; H is bound to "map" already.
  def capture_window(f, props = {})
    f.setup({ 'hotkeys' => { 'map' => [M] },
              'add' => [window(1), part(2, 1, 'button', { 'hotkey' => 'map' }),
                        part(3, 1, 'button', { 'capture' => { H => 'map' } }.merge(props))] })
  end

  def test_a_bound_key_is_captured_when_released
    frames do |f|
      capture_window(f)
      f.step('G went down', { 'taken' => [G] }, keys: [G])
      f.step('held', nil, keys: [G])
      f.step('released', { 'events' => [[3, 'captured', G], [3, 'released']], 'cues' => ['ok'] })
      f.step('the capture is over', { 'events' => [[2, 'click']], 'cues' => ['ok'], 'taken' => [M] }, keys: [M])
    end
  end

  def test_keys_that_keep_the_binding_and_are_released_after
    frames do |f|
      capture_window(f)
      f.step('Escape', { 'events' => [[3, 'kept', ESCAPE, 'key']], 'cues' => ['cancel'], 'taken' => [ESCAPE] },
             keys: [ESCAPE])
      f.step('Escape held', nil, keys: [ESCAPE])
      f.step('let go', { 'events' => [[3, 'released']] })

      f.setup({ 'set' => [[3, { 'capture' => {} }]] })
      f.step("the pad's Cancel", { 'events' => [[3, 'kept', nil, 'pad']], 'cues' => ['cancel'] },
             buttons: went(CANCEL))
      f.step('Cancel held', nil, buttons: held(CANCEL))
      f.step('let go, with the hotkey down', { 'events' => [[3, 'released']] }, keys: [M])
    end
  end

  def test_a_click_outside_keeps_the_binding_and_one_inside_does_nothing
    frames do |f|
      f.mouse = [630, 470, 640, 480]
      f.setup({ 'screen' => [640, 480] })
      x, y, width, height = capture_window(f).find { |topic, _| topic == 'ui.tree' }.last['rects'][3]
      f.mouse = [x + width / 2, y + height / 2, 640, 480]
      # While capturing the pointer is not followed: no "over", no hover.
      f.step('a click inside', nil, keys: [1])
      f.step('let go', nil)
      f.mouse = [x + width + 50, y + height + 50, 640, 480]
      f.step('a click outside', { 'events' => [[3, 'kept', nil, 'click']], 'cues' => ['cancel'] }, keys: [1])
      f.step('held', nil, keys: [1])
      f.step('let go', { 'events' => [[3, 'released']] })
      f.mouse = [x + width / 2, y + height / 2, 640, 480]
      f.step('the pointer is followed again',
             { 'states' => { 3 => 1 }, 'events' => [[3, 'hover', true]], 'over' => 1 })
    end
  end

  def test_keys_that_cannot_be_bound_are_refused_and_the_capture_goes_on
    frames do |f|
      capture_window(f)
      f.step("the game's key", { 'events' => [[3, 'refused', LEFT_SHIFT, 'game', nil]], 'cues' => ['buzzer'],
                                 'taken' => [LEFT_SHIFT] }, keys: [LEFT_SHIFT])
      f.step("the framework's key", { 'events' => [[3, 'refused', ENTER, 'framework', nil]], 'cues' => ['buzzer'],
                                      'taken' => [ENTER] }, keys: [ENTER])
      f.step('a key of another hotkey', { 'events' => [[3, 'refused', H, 'hotkey', 'map']], 'cues' => ['buzzer'],
                                          'taken' => [H] }, keys: [H])
      f.step('let go', nil)
      f.step('G', { 'taken' => [G] }, keys: [G])
      f.step('G and M', { 'taken' => [M] }, keys: [G, M])
      f.step('G let go: a chord', { 'events' => [[3, 'refused', G, 'chord', nil]], 'cues' => ['buzzer'] }, keys: [M])
      f.step('M let go', nil)
      f.step('G alone', { 'taken' => [G] }, keys: [G])
      f.step('bound', { 'events' => [[3, 'captured', G], [3, 'released']], 'cues' => ['ok'] })
    end
  end

  def test_keys_and_hotkeys_rest_while_capturing_and_in_the_tick_that_ends_it
    frames do |f|
      capture_window(f)
      # The focus is on the button: Confirm would click it, and M is its hotkey.
      f.step("the game's Confirm", nil, buttons: went(0))
      f.step('the hotkey is a key to bind', { 'taken' => [M] }, keys: [M])
      f.step('bound on release, the Confirm of that tick is dropped',
             { 'events' => [[3, 'captured', M], [3, 'released']], 'cues' => ['ok'] }, buttons: went(0))
      f.step('then Confirm clicks', { 'events' => [[2, 'click']], 'cues' => ['ok'] }, buttons: went(0))
    end
  end
end
