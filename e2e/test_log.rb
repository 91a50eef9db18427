# The scripts' lines in the day log: log.write with their own time text,
# log.flush, and the refusals of both.
require_relative 'harness'

class TestLog < Minitest::Test
  include QW::Scenarios

  def test_script_lines_carry_the_scripts_time_and_the_mark
    in_game do |game|
      game.start
      ctx = game.open_context
      assert game.call(ctx, 'log.write', ['x', 'hello from the scripts']).empty?
      assert game.call(ctx, 'log.write', ['09:15:00', "caf\u00e9 \xFF".b]).empty?
      game.day_log(until_seen: /caf/)
      bytes = game.day_log_bytes
      assert_includes bytes, "\r\nx  [script] hello from the scripts\r\n".b
      assert_includes bytes, "\r\n09:15:00  [script] caf\u00e9 \u{FFFD}\r\n".b
      assert bytes.end_with?("\r\n")
    end
  end

  def test_flush_answers_nothing_and_ends_a_streak_of_repeated_lines
    in_game do |game|
      game.start
      ctx = game.open_context
      3.times { game.call(ctx, 'log.write', ['10:00:00', 'again']) }
      assert game.call(ctx, 'log.flush', nil).empty?
      assert game.call(ctx, 'log.flush', raw: nil).empty?
      log = game.day_log
      assert_equal 1, log.count('[script] again')
      assert_includes log, '(the line above repeated 2 times in all)'
      assert_equal log.index('[script] again') + 1, log.index('(the line above repeated 2 times in all)')
    end
  end

  def test_bad_log_requests_are_refused_with_their_texts
    in_game do |game|
      ctx = game.open_context
      {
        ['a', 'b', 'c'] => 'A log line is [time, line].',
        ['a'] => 'A log line is [time, line].',
        nil => 'Expected an Array, found nil.',
        'line' => 'Expected an Array, found a String.',
        [1, 'line'] => 'Expected a String, found an Integer.',
        ['time', nil] => 'Expected a String, found nil.'
      }.each do |request, text|
        assert_equal error_envelope('bad_request', text), game.call(ctx, 'log.write', request).value,
                     request.inspect
      end
    end
  end
end
