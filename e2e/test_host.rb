# The host topics where the player has no Windows services (the Android player's build): the
# clipboard holds nothing and takes nothing, the game cannot be kept running by a window hook, and
# there are no memory figures; requests of the wrong kind are refused all the same.
require_relative 'harness'

class TestHost < Minitest::Test
  include QW::Scenarios

  def test_the_host_topics_sit_at_their_places_in_the_handshake
    in_game do |game|
      game.start
      topics = game.open.value['value']['topics']
      at = topics.index('ini.write')
      assert_equal %w[ini.write clipboard.get clipboard.set text.match text.find window.keep_running
                      memory.read memory.check], topics[at, 8]
    end
  end

  def test_without_a_clipboard_there_is_no_text_and_none_is_taken
    in_game do |game|
      game.start
      ctx = game.open_context
      assert_equal ok_envelope(''), game.call(ctx, 'clipboard.get').value
      assert_equal Encoding::UTF_8, game.call(ctx, 'clipboard.get', 1).value['value'].encoding
      assert_equal ok_envelope(false), game.call(ctx, 'clipboard.set', "text to keep \u00e9").value
      assert_equal ok_envelope(false), game.call(ctx, 'clipboard.set', '').value
      assert_equal ok_envelope(''), game.call(ctx, 'clipboard.get').value
    end
  end

  def test_requests_of_the_wrong_kind_are_refused
    in_game do |game|
      game.start
      ctx = game.open_context
      [['clipboard.set', 5, 'Expected a String, found an Integer.'],
       ['clipboard.set', nil, 'Expected a String, found nil.'],
       ['clipboard.set', "\xFF\xFE".b, 'Expected a text String, found a binary String.'],
       ['window.keep_running', 'yes', 'Expected true or false, found a String.'],
       ['window.keep_running', 1, 'Expected true or false, found an Integer.'],
       ['window.keep_running', nil, 'Expected true or false, found nil.']].each do |topic, request, text|
        assert_equal error_envelope('bad_request', text), game.call(ctx, topic, request).value,
                     "#{topic} #{request.inspect}"
      end
    end
  end

  def test_without_a_game_window_the_game_cannot_keep_running_and_says_so
    in_game do |game|
      assert_equal 0, game.start, 'there is no window to hook'
      ctx = game.open_context
      assert_equal ok_envelope(false), game.call(ctx, 'window.keep_running', true).value
      assert_equal ok_envelope(false), game.call(ctx, 'window.keep_running', false).value
      line = 'game window: the game cannot keep running in the background, its window is not hooked'
      assert_includes game.day_log(until_seen: line), line
      assert_equal 0, game.start
    end
  end

  def test_without_memory_figures_both_memory_topics_answer_nothing
    in_game do |game|
      game.start
      ctx = game.open_context
      [nil, 1, 'x'].each do |request|
        assert game.call(ctx, 'memory.read', request).empty?, "memory.read #{request.inspect}"
        assert game.call(ctx, 'memory.check', request).empty?, "memory.check #{request.inspect}"
      end
      game.call(ctx, 'log.flush')
      refute game.day_log.any? { |l| l.include?('memory') }, game.day_log.inspect
    end
  end
end
