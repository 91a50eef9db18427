# The edit box as the scripts of the Android player meet it: the box opened, set, viewed and closed
# through its topics, and ticked frame by frame with the characters the device report typed; each
# frame's drained "ui.edit" events are compared with the states the scripts expect.
require 'json'
require 'open3'
require_relative 'harness'

class TestEdit < Minitest::Test
  include QW::Scenarios

  # One game's frames with the edit box.
  class Frames
    attr_reader :ctx

    def initialize(test, game)
      @test = test
      @game = game
      @ctx = game.open_context
      @frame = 0
    end

    def call(topic, request) = @game.call(@ctx, topic, request).value

    def value(topic, request) = @game.value_of(@ctx, topic, request)

    def open(request) = value('ui.edit.open', request)

    # A call whose topic answers nil, which leaves no reply.
    def quiet(topic, request)
      reply = @game.call(@ctx, topic, request)
      @test.assert reply.empty?, "#{topic} answered #{reply.value.inspect}"
    end

    # One frame: the device report types `typed`; the edit model is ticked with `edit`. Answers the
    # "ui.edit" payloads the frame's drain holds.
    def tick(edit, typed: nil)
      device = { 'keys' => [] }
      device['typed'] = typed if typed
      answer = @game.call(@ctx, 'ui.tick', { 'input' => { 'device' => device }, 'edit' => edit })
      @test.assert answer.empty?, "ui.tick answered #{answer.value.inspect}"
      @frame += 1
      @game.events(@ctx, @frame).select { |topic, _| topic == 'ui.edit' }.map(&:last)
    end

    def idle(count, edit)
      count.times { |i| @test.assert_equal [], tick(edit), "idle frame #{i + 1} of #{count}" }
    end

    # Teaches a font: every given point has its width.
    def font(key, size, widths)
      assert_empty = @game.call(@ctx, 'ui.glyphs', { 'key' => key, 'name' => 'VL Gothic', 'size' => size,
                                                    'bold' => false, 'widths' => widths })
      @test.assert assert_empty.empty?
    end
  end

  def with_frames
    in_game do |game|
      yield Frames.new(self, game), game
    end
  end

  def state(id, text, cursor, shown: true, view: nil, number: :none)
    s = { 'id' => id, 'text' => text, 'cursor' => cursor, 'shown' => shown, 'view' => view }
    s['number'] = number unless number == :none
    s
  end

  def event(id, text, cursor, outcomes: [], keys: 0, chars: 0, **rest)
    state(id, text, cursor, **rest).merge('outcomes' => outcomes, 'keys' => keys, 'chars' => chars)
  end

  def test_the_handshake_lists_the_edit_topics_after_the_text_topics
    in_game do |game|
      topics = game.open.value['value']['topics']
      at = topics.index('ui.edit.open')
      assert_equal %w[ui.edit.open ui.edit.close ui.edit.set ui.edit.view ui.edit.type], topics[at, 5]
      assert_operator topics.index('ui.text.runs'), :<, at
    end
  end

  def test_typing_posts_the_state_and_an_unchanged_frame_posts_nothing
    with_frames do |f|
      id = f.open({ 'text' => 'ab' })
      assert_equal 1, id
      got = f.tick([id, 0, 1, 0], typed: "c\u{1f600}")
      assert_equal [event(id, "abc\u{1f600}", 4, outcomes: %w[typed typed], keys: 3, chars: 2)], got
      assert_equal %w[id text cursor shown view outcomes keys chars], got.first.keys
      assert_equal Encoding::UTF_8, got.first['text'].encoding
      f.idle(3, [id, 0, 1, 0])
      f.idle(2, [id + 1, 0, 1, 0])
      assert_equal [], f.tick([id, 0, 0, 0], typed: 'x'), 'typing waits for a taking tick'
      assert_equal [event(id, "abc\u{1f600}x", 5, outcomes: %w[typed], keys: 1, chars: 1)], f.tick([id, 0, 1, 0])
      assert_equal [event(id, "abc\u{1f600}", 4, outcomes: %w[erased], keys: 1, chars: 1)],
                   f.tick([id, 0, 1, 0], typed: "\b")
      assert_equal [event(id, "abc\u{1f600}", 3)], f.tick([id, 1, 1, 0]), 'Left'
    end
  end

  def test_the_echo_of_the_opening_key_is_skipped_once
    with_frames do |f|
      id = f.open({ 'text' => '', 'echo' => [65, 2] })
      assert_equal [event(id, 'b', 1, outcomes: %w[typed], keys: 2, chars: 2)], f.tick([id, 0, 1, 0], typed: 'ab')
      assert_equal [event(id, 'ba', 2, outcomes: %w[typed], keys: 1, chars: 1)], f.tick([id, 0, 1, 0], typed: 'a')

      id = f.open({ 'text' => '', 'echo' => [65, 2] })
      assert_equal [event(id, '', 0, keys: 1, chars: 1)], f.tick([id, 0, 1, 0], typed: 'A')

      id = f.open({ 'text' => '', 'echo' => [65, 2] })
      assert_equal [event(id, '', 0)], f.tick([id, 0, 1, 0])
      assert_equal [], f.tick([id, 0, 1, 0])
      assert_equal [event(id, 'a', 1, outcomes: %w[typed], keys: 1, chars: 1)], f.tick([id, 0, 1, 0], typed: 'a'),
                   'after two taking ticks without text the echo is forgotten'
    end
  end

  def test_characters_typed_with_alt_are_dropped_and_counted_in_the_log
    in_game do |game|
      game.start
      f = Frames.new(self, game)
      id = f.open({ 'text' => '', 'alt_codes' => 3 })
      assert_equal [event(id, '', 0, keys: 2, chars: 2)], f.tick([id, 0, 1, 0, 1], typed: "\u00e9\u00e9")
      assert_equal [event(id, '', 0, keys: 1, chars: 1)], f.tick([id, 0, 1, 0, 0], typed: 'a')
      assert_equal [event(id, '', 0, keys: 1, chars: 1)], f.tick([id, 0, 1, 0], typed: 'b')
      assert_equal [event(id, 'c', 1, outcomes: %w[typed], keys: 1, chars: 1)], f.tick([id, 0, 1, 0], typed: 'c')
      log = game.day_log(until_seen: 'ui: dropped 1 characters typed with Alt')
      assert_includes log, 'ui: dropped 2 characters typed with Alt'
      assert_includes log, 'ui: dropped 1 characters typed with Alt'
    end
  end

  def test_enter_stops_the_queue_and_the_rest_types_on_the_next_taking_tick
    with_frames do |f|
      id = f.open({ 'text' => '' })
      assert_equal [event(id, 'ab', 2, outcomes: %w[typed typed enter], keys: 6, chars: 6)],
                   f.tick([id, 0, 1, 0], typed: "ab\rc\ed")
      assert_equal [], f.tick([id, 0, 0, 0]), 'a tick that does not take leaves the queue'
      assert_equal [event(id, 'abc', 3, outcomes: %w[typed escape])], f.tick([id, 0, 1, 0])
      assert_equal [event(id, 'abcd', 4, outcomes: %w[typed])], f.tick([id, 0, 1, 0])
      f.tick([id, 0, 1, 0], typed: "x\ry")
      assert_equal 2, f.open({ 'text' => '' }) - id + 1
      assert_equal [event(id + 1, '', 0)], f.tick([id + 1, 0, 1, 0]), 'opening again empties the queue'
    end
  end

  def test_runs_of_refusals_report_once
    with_frames do |f|
      id = f.open({ 'text' => '', 'allowed' => ['[0-9]', false] })
      assert_equal [event(id, '1', 1, outcomes: %w[refused typed refused], keys: 7, chars: 7)],
                   f.tick([id, 0, 1, 0], typed: "ab\u0001c1de")
      id = f.open({ 'text' => 'abc', 'max_chars' => 3 })
      assert_equal [event(id, 'abc', 3, outcomes: %w[refused tab refused], keys: 3, chars: 3)],
                   f.tick([id, 0, 1, 0], typed: "d\te")
    end
  end

  def test_number_boxes_type_runs_whole
    with_frames do |f|
      id = f.open({ 'text' => '', 'number' => [0, 100] })
      assert_equal [event(id, '12', 2, number: 12, outcomes: %w[typed], keys: 2, chars: 2)],
                   f.tick([id, 0, 1, 0], typed: '12')
      assert_equal [event(id, '12', 2, number: 12, outcomes: %w[refused], keys: 2, chars: 2)],
                   f.tick([id, 0, 1, 0], typed: '3x')
      assert_equal [event(id, '12', 2, number: 12, outcomes: %w[typed erased], keys: 2, chars: 2)],
                   f.tick([id, 0, 1, 0], typed: "5\b")
      assert_equal [event(id, '12', 2, number: 12, outcomes: %w[refused], keys: 1, chars: 1)],
                   f.tick([id, 0, 1, 0], typed: '-')
      assert_equal [event(id, '12999', 5, number: 100, outcomes: %w[typed], keys: 3, chars: 3)],
                   f.tick([id, 0, 1, 0], typed: '999')
      id = f.open({ 'text' => 'x', 'number' => [nil, nil] })
      assert_equal [event(id, 'x', 1, number: nil)], f.tick([id, 0, 1, 0])
      assert_equal [event(id, '', 0, number: nil, outcomes: %w[erased], keys: 1, chars: 1)],
                   f.tick([id, 0, 1, 0], typed: "\b")
      assert_equal [event(id, '-7', 2, number: -7, outcomes: %w[typed], keys: 2, chars: 2)],
                   f.tick([id, 0, 1, 0], typed: '-7')
    end
  end

  def test_locked_boxes_take_only_escape_and_still_move
    with_frames do |f|
      id = f.open({ 'text' => 'abc', 'locked' => true })
      assert_equal [event(id, 'abc', 0, outcomes: %w[escape], keys: 4, chars: 4)],
                   f.tick([id, 16, 1, 0], typed: "x\b\ey")
      assert_equal [], f.tick([id, 64, 1, 0]), 'Delete does nothing'
      assert_equal [event(id, 'abc', 1)], f.tick([id, 2, 1, 0])
      assert_equal({ 'outcomes' => %w[refused escape refused], 'text' => 'abc', 'cursor' => 1 },
                   f.value('ui.edit.type', { 'id' => id, 'text' => "a\e\b" }))
      id = f.open({ 'text' => 'q', 'locked' => 'yes' })
      assert_equal [event(id, 'qx', 2, outcomes: %w[typed], keys: 1, chars: 1)], f.tick([id, 0, 1, 0], typed: 'x'),
                   'only true locks a box'
    end
  end

  def test_the_cursor_blinks_every_thirty_ticks_of_key_handling
    with_frames do |f|
      id = f.open({ 'text' => 'a' })
      assert_equal [event(id, 'a', 1)], f.tick([id, 0, 1, 0])
      f.idle(28, [id, 0, 1, 0])
      assert_equal [event(id, 'a', 1, shown: false)], f.tick([id, 0, 1, 0]), 'the 30th tick'
      f.idle(29, [id, 0, 1, 0])
      assert_equal [event(id, 'a', 1)], f.tick([id, 0, 1, 0]), 'the 60th tick'
      f.idle(40, [id, -1, 1, 0])
      f.idle(29, [id, 0, 1, 0])
      assert_equal [event(id, 'a', 1, shown: false)], f.tick([id, 0, 1, 0]), 'ticks without key handling do not count'
      assert_equal [event(id, 'a', 0)], f.tick([id, 1, 1, 0]), 'a move shows the cursor again'
    end
  end

  def test_a_one_line_view_with_taught_widths_and_a_mask
    with_frames do |f|
      f.font(1, 9, ('a'..'z').to_h { |c| [c.ord, 5] }.merge(32 => 3, 0x2022 => 4))
      id = f.open({ 'text' => 'hello world' })
      assert_equal state(id, 'hello world', 11, view: { 'line' => [7, 4, 20] }),
                   f.value('ui.edit.view', { 'id' => id, 'font' => 1, 'width' => 20, 'rows' => 0 })
      assert_equal [], f.tick([id, 0, 1, 0]), 'the view answered the state already'
      assert_equal [event(id, 'hello world', 0, view: { 'line' => [0, 4, 0] })], f.tick([id, 16, 1, 0])
      4.times { f.tick([id, 2, 1, 0]) }
      assert_equal [event(id, 'hello world', 5, view: { 'line' => [1, 4, 20] })], f.tick([id, 2, 1, 0]),
                   'the window slides only as far as the cursor needs'
      assert_equal [event(id, 'hello world', 4, view: { 'line' => [1, 4, 15] })], f.tick([id, 1, 1, 0])
      assert_equal [event(id, 'hello world', 11, view: { 'line' => [7, 4, 20] })], f.tick([id, 32, 1, 0])
      f.quiet('ui.edit.view', { 'id' => id + 1, 'font' => 1, 'width' => 20, 'rows' => 0 })

      id = f.open({ 'text' => 'secret', 'mask' => "\u2022x" })
      assert_equal state(id, 'secret', 6, view: { 'line' => [4, 2, 8] }),
                   f.value('ui.edit.view', { 'id' => id, 'font' => 1, 'width' => 10, 'rows' => 0 })
      id = f.open({ 'text' => 'ab', 'mask' => '' })
      assert_equal state(id, 'ab', 2, view: { 'line' => [0, 2, 10] }),
                   f.value('ui.edit.view', { 'id' => id, 'font' => 1, 'width' => 10, 'rows' => 0 })
    end
  end

  def test_an_area_view_wraps_scrolls_and_moves_by_lines
    with_frames do |f|
      f.font(2, 9, ('a'..'d').to_h { |c| [c.ord, 5] }.merge(32 => 5))
      text = 'aaa bbb ccc ddd'
      spans = f.value('ui.text.spans', [2, 20, text])
      assert_equal [[0, 4], [4, 4], [8, 4], [12, 3]], spans
      id = f.open({ 'text' => text })
      assert_equal state(id, text, 15, view: { 'area' => [spans, 2, 3, 15] }),
                   f.value('ui.edit.view', { 'id' => id, 'font' => 2, 'width' => 20, 'rows' => 2 })
      assert_equal [event(id, text, 11, view: { 'area' => [spans, 1, 2, 15] })], f.tick([id, 0, 1, -1])
      assert_equal [event(id, text, 7, view: { 'area' => [spans, 1, 1, 15] })], f.tick([id, 4, 1, 0]), 'Up'
      assert_equal [event(id, text, 3, view: { 'area' => [spans, 0, 0, 15] })], f.tick([id, 4, 1, 0])
      assert_equal [event(id, text, 7, view: { 'area' => [spans, 0, 1, 15] })], f.tick([id, 8, 1, 0]), 'Down'
      assert_equal [event(id, text, 11, view: { 'area' => [spans, 2, 2, 15] })], f.tick([id, 0, 1, 5]),
                   'scrolled to the end, the cursor stays in the window, in its column'
      assert_equal [], f.tick([id, 0, 1, 1]), 'the window is at its end already'
    end
  end

  def test_set_close_and_ids
    with_frames do |f|
      assert_equal 1, f.open({ 'text' => 'a' })
      assert_equal 2, f.open({ 'text' => 'b' })
      f.quiet('ui.edit.close', 1)
      assert_equal [event(2, 'b', 1)], f.tick([2, 0, 1, 0]), 'closing another id keeps the box'
      assert_equal [], f.tick([1, 0, 1, 0])
      f.quiet('ui.edit.set', { 'id' => 2, 'text' => "h\u00e9llo", 'cursor' => 2 })
      f.quiet('ui.edit.set', { 'id' => 1, 'text' => 'other', 'cursor' => 0 })
      assert_equal [event(2, "h\u00e9llo", 2)], f.tick([2, 0, 1, 0])
      f.quiet('ui.edit.set', { 'id' => 2, 'echo' => [88, 5] })
      assert_equal [event(2, "h\u00e9yllo", 3, outcomes: %w[typed], keys: 2, chars: 2)], f.tick([2, 0, 1, 0], typed: 'xy')
      f.quiet('ui.edit.set', { 'id' => 2, 'locked' => true, 'echo' => nil })
      assert_equal [event(2, "h\u00e9yllo", 3, keys: 1, chars: 1)], f.tick([2, 0, 1, 0], typed: 'z')
      assert_equal error_envelope('bad_request', 'Expected an Integer, found nil.'),
                   f.call('ui.edit.set', { 'id' => 2, 'text' => 'no cursor' })
      f.quiet('ui.edit.close', 2)
      assert_equal [], f.tick([2, 0, 1, 0], typed: 'dropped')
      f.quiet('ui.edit.type', { 'id' => 2, 'text' => 'x' })
      assert_equal 3, f.open({ 'text' => '' })
      assert_equal [event(3, '', 0)], f.tick([3, 0, 1, 0]), 'opening starts from nothing typed'
    end
  end

  # The scripts prove their pattern with Ruby's own verdicts before the box opens.
  def test_allowed_check_with_the_verdicts_of_ruby_regexp
    with_frames do |f|
      sample = "aZ9_\u00e9 -\u{1f600}"
      [['[a-z]', false], ['\d', false], ['[^aeiou]', false], ['^[A-Z0-9_]$', false], ['\w', false],
       ['[a-c]', true], ['^.$', false], ['\s', false]].each do |pattern, ignore_case|
        re = Regexp.new(pattern, ignore_case ? Regexp::IGNORECASE : nil)
        verdicts = sample.each_char.map { |c| c.match?(re) }
        id = f.open({ 'text' => '', 'allowed' => [pattern, ignore_case], 'allowed_check' => [sample, verdicts] })
        outcomes = f.value('ui.edit.type', { 'id' => id, 'text' => sample })['outcomes']
        assert_equal(verdicts.map { |v| v ? 'typed' : 'refused' }, outcomes, pattern)
      end
      open_id = f.open({ 'text' => 'kept' })
      assert_equal error_envelope('bad_request', "The :allowed pattern \\d matches 'a' in Ruby but not in the DLL."),
                   f.call('ui.edit.open', { 'text' => '', 'allowed' => ['\d', false], 'allowed_check' => ['1a', [true, true]] })
      assert_equal error_envelope('bad_request', "The :allowed pattern \\d matches '2' in the DLL but not in Ruby."),
                   f.call('ui.edit.open', { 'text' => '', 'allowed' => ['\d', false], 'allowed_check' => ['a2', [false]] })
      assert_equal [event(open_id, 'kept', 4)], f.tick([open_id, 0, 1, 0]), 'a refused open keeps the open box'
      assert_equal open_id + 1, f.open({ 'text' => '', 'allowed' => ['\d', false], 'allowed_check' => ['1a', [true, false]] })
    end
  end

  # Per-character verdicts of the ECMAScript dialect against Node.js's own RegExp.
  def test_character_verdicts_agree_with_javascript
    _, status = Open3.capture2e('node', '--version') rescue nil
    skip 'Node.js is not installed' unless status&.success?
    patterns = [['[a-z]', false], ['[a-z]', true], ['\d', false], ['\D', false], ['\w', false], ['\W', false],
                ['\s', false], ['\S', false], ['[\s\d]', false], ['.', false], ['^.$', false], ['[^a-z0-9]', false],
                ['\u00e9', true], ['[\u0041-\u005A]', false], ['\x41', true], ['\bA', false], ['[]', false],
                ['[^]', false], ['^[\w\- ]$', false], ['[\u00e0-\u00ff]', true], ['\u03c3', true], ['(a|\$)', false]]
    chars = (32..126).map(&:chr) +
            [0xA0, 0xC9, 0xE9, 0xDF, 0x3A3, 0x3C2, 0x3C3, 0x660, 0x1680, 0x2000, 0x200B, 0x2028, 0x2029, 0x202F,
             0x205F, 0x3000, 0xFEFF, 0x4E2D, 0xFF21, 0xFF11].map { |c| c.chr(Encoding::UTF_8) }
    script = 'const [p, c] = JSON.parse(require("fs").readFileSync(0, "utf8"));' \
             'process.stdout.write(JSON.stringify(p.map(([s, i]) => { const r = new RegExp(s, i ? "i" : "");' \
             'return c.map(x => r.test(x)); })));'
    out, status = Open3.capture2('node', '-e', script, stdin_data: JSON.generate([patterns, chars]))
    assert status.success?, 'node failed'
    expected = JSON.parse(out)
    with_frames do |f|
      patterns.each_with_index do |(pattern, ignore_case), i|
        id = f.open({ 'text' => '', 'allowed' => [pattern, ignore_case] })
        outcomes = f.value('ui.edit.type', { 'id' => id, 'text' => chars.join })['outcomes']
        differ = chars.each_index.reject { |k| (outcomes[k] == 'typed') == expected[i][k] }
        assert_empty differ.map { |k| format('U+%04X', chars[k].ord) }, "#{pattern}#{ignore_case ? ' (i)' : ''}"
      end
    end
  end

  def test_refusals_and_internal_failures
    with_frames do |f|
      id = f.open({ 'text' => '' })
      [
        [{}, 'bad_request', 'Expected a String, found nil.'],
        [[], 'bad_request', 'Expected a Hash, found an Array.'],
        [{ 'text' => 'a', 'max_chars' => 'many' }, 'bad_request', 'Expected an Integer, found a String.'],
        [{ 'text' => 'a', 'allowed' => ['['] }, 'internal', nil],
        [{ 'text' => 'a', 'allowed' => ['[', false] }, 'internal', nil],
        [{ 'text' => 'a', 'number' => [1] }, 'internal', nil],
        [{ 'text' => 'a', 'allowed' => ['a', false], 'allowed_check' => ['a'] }, 'internal', nil]
      ].each do |request, code, text|
        reply = f.call('ui.edit.open', request)
        assert_equal [false, code], [reply['ok'], reply['error']], request.inspect
        assert_equal text, reply['text'] if text
      end
      assert_equal [event(id, '', 0)], f.tick([id, 0, 1, 0]), 'refused opens keep the box and its id'
      reply = f.call('ui.edit.open', { 'text' => 'a', 'echo' => [65] })
      assert_equal 'internal', reply['error']
      assert_equal [event(id + 1, 'a', 1)], f.tick([id + 1, 0, 1, 0]), 'an open failing at its echo opens the box'
      reply = f.call('ui.tick', { 'edit' => [id + 1, 0, 1] })
      assert_equal 'internal', reply['error']
      assert_equal error_envelope('bad_request', 'Expected an Array, found a String.'), f.call('ui.tick', { 'edit' => 'x' })
      assert_equal error_envelope('bad_request', 'No font has the key 9.'),
                   f.call('ui.edit.view', { 'id' => id + 1, 'font' => 9, 'width' => 10, 'rows' => 0 })
      assert_equal error_envelope('bad_request', 'Expected an Integer, found nil.'),
                   f.call('ui.edit.view', { 'id' => id + 1, 'font' => 0, 'rows' => 0 })
      assert_equal error_envelope('bad_request', 'Expected an Integer, found a String.'), f.call('ui.edit.close', 'x')
    end
  end
end
