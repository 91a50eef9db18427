# Key names, key verdicts and option groups as the scripts meet them through the exports, with the
# default key assignment of the Android player's build.
require_relative 'harness'

class TestOptions < Minitest::Test
  include QW::Scenarios

  def with_context
    in_game do |game|
      yield game, game.open_context
    end
  end

  def test_the_handshake_lists_the_option_and_key_topics_after_the_ui_host
    in_game do |game|
      topics = game.open.value['value']['topics']
      at = topics.index('options.groups')
      assert_equal %w[options.groups keys.names keys.bindable keys.judge keys.leave_field], topics[at, 5]
      assert_operator topics.index('ui.tick'), :<, at
      assert_operator at, :<, topics.index('ui.glyphs')
    end
  end

  def test_key_names
    with_context do |game, ctx|
      table = {
        0 => 'None', -5 => 'None', 8 => 'Backspace', 13 => 'Enter', 16 => 'Key 16', 17 => 'Ctrl', 20 => 'Caps Lock',
        32 => 'Space', 33 => 'Page Up', 40 => 'Down', 44 => 'Print Screen', 46 => 'Delete', 48 => '0', 57 => '9',
        65 => 'A', 90 => 'Z', 93 => 'Menu', 96 => 'Num 0', 105 => 'Num 9', 106 => 'Num *', 108 => 'Num Separator',
        110 => 'Num .', 112 => 'F1', 123 => 'F12', 135 => 'F24', 144 => 'Num Lock', 145 => 'Scroll Lock',
        160 => 'Left Shift', 163 => 'Right Ctrl', 165 => 'Right Alt', 186 => 'Key 186', 226 => 'Key 226',
        2**31 - 1 => "Key #{2**31 - 1}"
      }
      assert_equal table.values, game.value_of(ctx, 'keys.names', table.keys)
      assert_equal [], game.value_of(ctx, 'keys.names', [])
      assert_equal Encoding::UTF_8, game.value_of(ctx, 'keys.names', [65]).first.encoding
    end
  end

  def test_bindable_keys_in_their_order_whatever_the_request
    with_context do |game, ctx|
      expected = [8, 9, 13, 19, 20, 27, 93, 144, 145, 226] +
                 [32..46, 48..57, 65..90, 96..111, 112..135, 160..165, 186..192, 219..223].flat_map(&:to_a)
      assert_equal expected, game.value_of(ctx, 'keys.bindable')
      assert_equal expected, game.value_of(ctx, 'keys.bindable', { 'any' => 'thing' })
    end
  end

  def test_verdicts_with_the_default_assignment
    with_context do |game, ctx|
      table = {
        27 => 'keep', 45 => 'keep', 96 => 'keep', 88 => 'keep',
        90 => 'framework', 13 => 'framework', 32 => 'framework', 81 => 'framework', 87 => 'framework',
        9 => 'framework', 164 => 'framework', 36 => 'framework', 37 => 'framework',
        65 => 'game', 83 => 'game', 68 => 'game', 160 => 'game', 161 => 'game', 112 => 'game', 104 => 'game',
        71 => 'bind', 186 => 'bind', 97 => 'bind', 165 => 'bind', 124 => 'bind',
        17 => 'ignored', 16 => 'ignored', 0 => 'ignored', 255 => 'ignored', -1 => 'ignored'
      }
      table.each do |code, verdict|
        assert_equal ok_envelope(verdict), game.call(ctx, 'keys.judge', code).value, "key #{code}"
      end
    end
  end

  def test_keys_that_leave_a_field
    with_context do |game, ctx|
      table = [
        ['0123456789', [13, 16, 27, 45, 32, 96, 48, 57, 65, 97, 105, 106, 108, 0xD800, 0x10000], [27, 45, 32, 65, 106, 108, 0xD800, 0x10000]],
        [nil, [13, 27, 45, 32, 65, 96, 97, 108, 0xDC00, 0x10000, 186], [27, 45, 96]],
        ['abc', [65, 68, 96, 32], [68, 96, 32]],
        ['0 ', [96, 32], []],
        ['*+-./', [106, 107, 109, 110, 111, 108], [108]],
        ["\u00e9", [0xC9, 0xE9, 0x45], [0x45]],
        ['', [], []]
      ]
      table.each do |takes, codes, leaving|
        assert_equal leaving, game.value_of(ctx, 'keys.leave_field', [takes, codes]), "takes #{takes.inspect}"
      end
    end
  end

  def test_option_groups
    with_context do |game, ctx|
      table = [
        [['plain', '[Mod A] speed=2', '  indented', '->arrow', '[Mod A]volume=3', 'other'],
         [['Global', [[0, 'plain'], [5, 'other']]],
          ['Mod A', [[1, 'speed=2'], [2, '  indented'], [3, '->arrow'], [4, 'volume=3']]]]],
        [['[A] x', '[B] y', "\tz"], [['A', [[0, 'x']]], ['B', [[1, 'y'], [2, "\tz"]]]]],
        [['a', '[B] b', '[Global] c', '[ Global ]d'], [['Global', [[0, 'a'], [2, 'c'], [3, 'd']]], ['B', [[1, 'b']]]]],
        [["\u3000 [ \u00a0Quest  Log\u2003]\u2003opt", "\u00a0more", "\u2028next"],
         [['Quest  Log', [[0, 'opt'], [1, "\u00a0more"], [2, "\u2028next"]]]]],
        [['  x', '[] y', '[M]', '-> z', '->'], [['Global', [[0, '  x'], [1, '[] y']]], ['M', [[2, ''], [3, '-> z'], [4, '->']]]]],
        [['[a] 1', '[A] 2'], [['a', [[0, '1']]], ['A', [[1, '2']]]]],
        [[], []]
      ]
      table.each do |lines, groups|
        assert_equal groups, game.value_of(ctx, 'options.groups', lines), lines.inspect
      end
    end
  end

  def test_refusals_and_internal_failures
    with_context do |game, ctx|
      table = [
        ['options.groups', 'a line', error_envelope('bad_request', 'Expected an Array, found a String.')],
        ['options.groups', ['a', 5], error_envelope('bad_request', 'Expected a String, found an Integer.')],
        ['options.groups', ["\xff".b], error_envelope('bad_request', 'Expected a text String, found a binary String.')],
        ['keys.names', 65, error_envelope('bad_request', 'Expected an Array, found an Integer.')],
        ['keys.names', [nil], error_envelope('bad_request', 'Expected an Integer, found nil.')],
        ['keys.names', [2**31], error_envelope('bad_request', 'The Integer 2147483648 does not fit 32 bits.')],
        ['keys.judge', nil, error_envelope('bad_request', 'Expected an Integer, found nil.')],
        ['keys.judge', [65], error_envelope('bad_request', 'Expected an Integer, found an Array.')],
        ['keys.leave_field', 'ab', error_envelope('bad_request', 'Expected an Array, found a String.')],
        ['keys.leave_field', [1, []], error_envelope('bad_request', 'Expected a String, found an Integer.')],
        ['keys.leave_field', ['a', 1], error_envelope('bad_request', 'Expected an Array, found an Integer.')],
        ['keys.leave_field', ['a', ['b']], error_envelope('bad_request', 'Expected an Integer, found a String.')]
      ]
      table.each do |topic, request, answer|
        assert_equal answer, game.call(ctx, topic, request).value, "#{topic} #{request.inspect}"
      end
      # A [takes, codes] request without its codes is a malformed request, not a refusal.
      reply = game.call(ctx, 'keys.leave_field', ['0123'])
      assert_equal [false, 'internal'], [reply.value['ok'], reply.value['error']]
    end
  end
end
