# The game program's large-address topic on the Android player's build: there is no Windows program to
# change, so every request answers nothing and the game's folder keeps what it holds, even when it holds
# a 32-bit program and an ini naming the RGSS3 library.
require_relative 'harness'

class TestGameExe < Minitest::Test
  include QW::Scenarios

  FIXTURES = File.expand_path('../tests/host/fixtures', __dir__)

  def test_the_topic_sits_after_the_memory_topics
    in_game do |game|
      game.start
      topics = game.open.value['value']['topics']
      assert_equal %w[memory.read memory.check game_exe.large_address], topics[topics.index('memory.read'), 3]
      assert_equal 1, topics.count('game_exe.large_address')
    end
  end

  def test_requests_answer_nothing_and_change_nothing
    in_game do |game|
      program = File.binread(File.join(FIXTURES, 'plain32.exe'))
      File.binwrite(game.path('Game.exe'), program)
      File.binwrite(game.path('Game.ini'), "[Game]\r\nLibrary=System\\RGSS301.dll\r\n")
      game.start
      ctx = game.open_context
      [nil, 1, 'x', [true]].each do |request|
        assert game.call(ctx, 'game_exe.large_address', request).empty?, request.inspect
      end
      assert game.call(ctx, 'game_exe.large_address', raw: nil).empty?
      game.call(ctx, 'log.write', %w[12:00:00 done])
      game.call(ctx, 'log.flush')
      log = game.day_log(until_seen: '[script] done')
      refute log.any? { |l| l.include?('GB') || l.include?('game exe') }, log.inspect
      assert_equal program, File.binread(game.path('Game.exe'))
      assert_equal %w[Game.exe Game.ini Logs Patch], Dir.children(game.path('.')).sort
      assert_nil game.install_state
    end
  end
end
