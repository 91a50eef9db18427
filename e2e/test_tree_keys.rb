# The component tree's keys as the scripts of the Android player meet them: frames ticked with the
# game's buttons and the device report of the keys held, and each frame's "ui.tree" event compared
# byte for byte with Ruby's own Marshal.dump of the Hash the scripts expect (key order included).
require_relative 'harness'
require_relative 'tree_frames'

class TestTreeKeys < Minitest::Test
  include QW::TreeScenarios

  # The game's pad buttons.
  CONFIRM = 0
  CANCEL = 1

  ESCAPE = 27
  INSERT = 45
  SPACE = 32
  LEFT_ALT = 164

  def test_confirm_clicks_the_focus_with_its_cue_and_quiet_buttons_keep_still
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'button'), part(3, 1, 'button', { 'quiet' => true }),
                          part(4, 1, 'label', { 'focusable' => true })] })
      f.step('the pad Confirm', { 'events' => [[2, 'click']], 'cues' => ['ok'] }, buttons: went(CONFIRM))
      f.step('held, it does not click again', nil, buttons: held(CONFIRM))
      f.step('a quiet button', { 'states' => { 3 => 4, 2 => 0 }, 'events' => [[2, 'blur'], [3, 'focus'], [3, 'click']] },
             buttons: went(CONFIRM), change: { 'focus' => 3 })
      f.step('a label is no button', { 'states' => { 4 => 4, 3 => 0 }, 'events' => [[3, 'blur'], [4, 'focus'], [4, 'click']] },
             buttons: went(CONFIRM), change: { 'focus' => 4 })
    end
  end

  def test_a_root_ignores_the_tick_it_opens_and_a_button_held_since_until_released
    frames do |f|
      drained = f.setup({ 'add' => [window(1), part(2, 1, 'button')] }, buttons: went(CONFIRM))
      tree = drained.find { |topic, _| topic == 'ui.tree' }.last
      assert_equal [[2, 'focus']], tree['events']
      assert_nil tree['cues']
      f.step('held since it opened', nil, buttons: held(CONFIRM))
      # A frame that says it went down again while it was never let go still counts as held.
      f.step('still held since it opened', nil, buttons: went(CONFIRM))
      f.step('released', nil)
      f.step('pressed again', { 'events' => [[2, 'click']], 'cues' => ['ok'] }, buttons: went(CONFIRM))
      # A stray high bit of the host's signed buttons never counts as a held button.
      f.setup({ 'add' => [window(5, { 'z' => 2000 }), part(6, 5, 'button')] }, buttons: -(1 << 31) | held(CONFIRM))
      f.step('released but for the stray bit', nil, buttons: -(1 << 31))
      f.step('pressed in the new window', { 'events' => [[6, 'click']], 'cues' => ['ok'] }, buttons: went(CONFIRM))
    end
  end

  def test_cancel_closes_a_window_and_a_guarding_dialog_asks_telling_the_pad_from_the_keyboard
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'button'),
                          [3, nil, 'dialog', nil, { 'width' => 50, 'cancel_guard' => true }], part(4, 3, 'button')] })
      f.step('the pad Cancel', { 'events' => [[3, 'cancel', 'pad']] }, buttons: went(CANCEL))
      f.step('released', nil)
      f.step('Escape with the game Cancel', { 'events' => [[3, 'cancel']] }, buttons: went(CANCEL), keys: [ESCAPE])
      f.step('Escape held', nil, keys: [ESCAPE])
      f.step('the dialog goes', { 'states' => { 2 => 4 }, 'events' => [[2, 'focus']], 'order' => [1] },
             change: { 'remove' => [3] })
      f.step('Cancel closes the window', { 'events' => [[1, 'close']], 'cues' => ['cancel'], 'order' => [] },
             buttons: went(CANCEL))
    end
  end

  def test_insert_closes_at_once_and_the_game_cancel_that_follows_is_late
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'button')] })
      f.setup({ 'add' => [window(3, { 'z' => 2000 }), part(4, 3, 'button')] })
      f.step('Insert went down', { 'states' => { 2 => 4 }, 'events' => [[3, 'close'], [2, 'focus']],
                                   'cues' => ['cancel'], 'order' => [1] }, keys: [INSERT])
      f.step("the game's Cancel of the next tick", { 'late' => 2 }, buttons: went(CANCEL), keys: [INSERT])
      f.step('both held', nil, buttons: held(CANCEL), keys: [INSERT])
      f.step('released', nil)
      f.step('the next Cancel acts', { 'events' => [[1, 'close']], 'cues' => ['cancel'], 'order' => [] },
             buttons: went(CANCEL))
    end
  end

  def test_a_typing_field_hears_its_keys_with_and_without_alt
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'text_field', { 'keys' => [65, 256 + 66] })] })
      f.step('A', { 'events' => [[2, 'key', 65]], 'taken' => [65] }, keys: [65])
      f.step('B without Alt is not its key', nil, keys: [66])
      f.step('nothing', nil, keys: [LEFT_ALT])
      f.step('Alt and B', { 'events' => [[2, 'key', 256 + 66]], 'taken' => [66] }, keys: [LEFT_ALT, 66])
      f.step('Alt and A', nil, keys: [LEFT_ALT, 65])
    end
  end

  def test_escape_reverts_rests_or_cancels_a_typing_field
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true }),
                          part(2, 1, 'text_field', { 'confirm_to_type' => true, 'typing' => true }),
                          part(3, 1, 'text_field')] })
      f.step('a field typing on confirm reverts', { 'events' => [[2, 'revert']], 'cues' => ['cancel'] }, keys: [ESCAPE])
      f.step("the game's Cancel after Escape is late", { 'late' => 2 }, buttons: went(CANCEL), keys: [ESCAPE])
      f.step('released', nil)
      f.step('the pad Cancel alone', { 'events' => [[2, 'revert']], 'cues' => ['cancel'] }, buttons: went(CANCEL))
      f.step('in a layer a field rests', { 'states' => { 3 => 4, 2 => 0 },
                                           'events' => [[2, 'blur'], [3, 'focus'], [3, 'rest']], 'cues' => ['cancel'] },
             keys: [ESCAPE], change: { 'focus' => 3 })
      f.step("the game's Cancel after it is late", { 'late' => 2 }, buttons: went(CANCEL), keys: [ESCAPE])
      f.step('released', nil)
      # Resting, the field no longer types: the game's Cancel runs the cancel chain.
      f.step('then Cancel closes the window', { 'events' => [[1, 'close']], 'cues' => ['cancel'], 'order' => [] },
             buttons: went(CANCEL))

      f.setup({ 'add' => [window(5), part(6, 5, 'text_field', { 'tells_cancelled' => true })] })
      f.step('outside a layer a field tells and the window closes',
             { 'events' => [[6, 'cancelled'], [5, 'close']], 'cues' => ['cancel'], 'order' => [] }, keys: [ESCAPE])
    end
  end

  def test_a_confirm_key_enters_the_pad_submits_and_the_game_confirm_after_the_key_is_late
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'text_field', { 'takes' => '0123456789' })] })
      f.step('Space leaves a field of digits', { 'events' => [[2, 'enter']] }, keys: [SPACE])
      f.step("the game's Confirm of the next tick", { 'late' => 1 }, buttons: went(CONFIRM), keys: [SPACE])
      f.step('released', nil)
      f.step('the pad Confirm submits', { 'events' => [[2, 'submit']] }, buttons: went(CONFIRM))
    end
  end

  def test_the_key_that_entered_is_dropped_from_the_edit_box
    frames do |f|
      box = f.call('ui.edit.open', { 'text' => '' }).value['value']
      f.setup({ 'add' => [window(1), part(2, 1, 'text_field', { 'takes' => '0123456789' })] })
      f.frame(0, [SPACE], {}, edit: [box, 0, 1, 0])
      typed = f.frame(0, [], {}, edit: [box, 0, 1, 0], typed: ' 5').select { |topic, _| topic == 'ui.edit' }
      assert_equal '5', typed.last.last['text']
      typed = f.frame(0, [], {}, edit: [box, 0, 1, 0], typed: ' ').select { |topic, _| topic == 'ui.edit' }
      assert_equal '5 ', typed.last.last['text'], 'a blank typed later stays'
    end
  end

  def test_list_rows_submit_refuse_and_go_to_their_taker
    frames do |f|
      list = { 'rows' => 3, 'index' => 1, 'height' => 72 }
      f.setup({ 'add' => [window(1), part(2, 1, 'list', list),
                          part(3, 1, 'box', { 'submits' => true, 'height' => 72 }),
                          part(4, 3, 'list', list.merge('submits' => false))] })
      f.step('a row', { 'events' => [[2, 'submit', 1]], 'cues' => ['ok'] }, buttons: went(CONFIRM))
      f.step('a disabled row', { 'events' => [[2, 'refuse', 1]], 'cues' => ['buzzer'] }, buttons: went(CONFIRM),
             change: { 'set' => [[2, { 'disabled_rows' => [1] }]] })
      f.step('a list handing its rows on', { 'states' => { 4 => 4, 2 => 0 },
                                             'events' => [[2, 'blur'], [4, 'focus'], [3, 'submit', 1, 4]], 'cues' => ['ok'] },
             buttons: went(CONFIRM), change: { 'focus' => 4 })
      f.step('a list without a cursor', nil, buttons: went(CONFIRM), change: { 'set' => [[4, { 'index' => nil }]] })
      f.step('carrying, Confirm puts the row down', { 'events' => [[4, 'drop', 2]], 'cues' => ['ok'] },
             buttons: went(CONFIRM), change: { 'set' => [[4, { 'index' => 2, 'moving' => true }]] })
      f.step('carrying, Cancel takes it back', { 'events' => [[4, 'uncarry']], 'cues' => ['cancel'] },
             buttons: went(CANCEL), change: { 'set' => [[4, { 'moving' => true }]] })
    end
  end

  def test_the_buzzer_for_a_disabled_focus_and_an_empty_box_to_enter
    frames do |f|
      f.setup({ 'add' => [window(1), part(2, 1, 'button'), part(3, 1, 'box', { 'enter' => true, 'focusable' => true })] })
      f.step('disabled', { 'cues' => ['buzzer'] }, buttons: went(CONFIRM), change: { 'set' => [[2, { 'enabled' => false }]] })
      f.step('an empty box', { 'states' => { 3 => 4, 2 => 0 }, 'events' => [[2, 'blur'], [3, 'focus']], 'cues' => ['buzzer'] },
             buttons: went(CONFIRM), change: { 'focus' => 3 })
    end
  end

  def test_the_cancel_chain_steps_back_before_it_closes
    frames do |f|
      f.setup({ 'add' => [window(1, { 'closable' => false }), part(2, 1, 'button'), part(3, 1, 'button', { 'cancel_to' => 2 })] })
      f.setup({ 'focus' => 3 })
      f.step('cancel to', { 'states' => { 2 => 4, 3 => 0 }, 'events' => [[3, 'blur'], [2, 'focus']], 'cues' => ['cancel'] },
             buttons: went(CANCEL))
      f.step('nothing to step back to, nothing to close: the focus goes',
             { 'states' => { 2 => 0 }, 'events' => [[2, 'blur']], 'cues' => ['cancel'] }, buttons: went(CANCEL))
      # A layered popup that captures closes before anything below it.
      f.step('focus again', { 'states' => { 2 => 4 }, 'events' => [[2, 'focus']] }, change: { 'focus' => 2 })
      f.setup({ 'add' => [window(5, { 'layer' => true, 'captures' => true, 'z' => 2000 })] })
      f.step('the popup above', { 'events' => [[5, 'close']], 'cues' => ['cancel'], 'order' => [1] },
             buttons: went(CANCEL))
    end
  end

  def test_a_list_hands_the_focus_back_and_a_page_goes_back_the_way_in
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true }), part(2, 1, 'button'), part(3, 1, 'list', { 'rows' => 2, 'index' => 0 }),
                          part(4, 1, 'box', { 'tab_page' => true }), part(5, 4, 'button')] })
      f.setup({ 'focus' => 3 })
      f.step('the list hands back', { 'states' => { 2 => 4, 3 => 0 }, 'events' => [[3, 'blur'], [2, 'focus']],
                                      'cues' => ['cancel'] }, buttons: went(CANCEL))
      f.setup({ 'focus' => 5 })
      f.step('the page goes back the way in', { 'states' => { 2 => 4, 5 => 0 }, 'events' => [[5, 'blur'], [2, 'focus']],
                                                'cues' => ['cancel'] }, buttons: went(CANCEL))
    end
  end

  def test_the_home_of_a_layer_skips_the_way_back_and_closes
    frames do |f|
      f.setup({ 'add' => [window(1, { 'layer' => true }), part(4, 1, 'box', { 'tab_page' => true }), part(2, 4, 'button'),
                          part(3, 1, 'button')] })
      f.setup({ 'focus' => 3 })
      f.setup({ 'focus' => 2 })
      f.step('home closes', { 'events' => [[1, 'close']], 'cues' => ['cancel'], 'order' => [] }, buttons: went(CANCEL))
    end
  end
end
