# The e2e stand-in for the game's loader applies Waiting.txt as the library writes it: blocks in
# order, files then removes, each block cleared with its numbered files.
require_relative 'harness'
require_relative 'waiting_loader'

class TestWaitingLoader < Minitest::Test
  include QW::Scenarios

  WAITING = 'Patch/Quillwork/Waiting'

  def stage(game, list, files)
    FileUtils.mkdir_p(game.path(WAITING))
    File.binwrite(game.path("#{WAITING}/Waiting.txt"), list)
    files.each { |number, bytes| File.binwrite(game.path("#{WAITING}/#{number}"), bytes) }
  end

  def test_blocks_apply_in_order_and_are_cleared_with_their_files
    in_game(load: false) do |game|
      FileUtils.mkdir_p(game.path('Patch/BetterMenus'))
      File.binwrite(game.path('Patch/BetterMenus/menus.rb'), 'old menus')
      File.binwrite(game.path('Patch/BetterMenus/old_menus.rb'), 'older')
      stage(game,
            "mod\tBetter Menus\t1.2.0\nfile\t0\tPatch/BetterMenus/menus.rb\nfile\t1\tPatch/BetterMenus/icons.png\n" \
            "remove\tPatch/BetterMenus/old_menus.rb\n" \
            "mod\tBetter Menus\t1.3.0\nfile\t2\tPatch/BetterMenus/menus.rb\n" \
            "mod\tNew Mod\t1\nfile\t3\tPatch/New Mod/n\u00e9.rb\n",
            { 0 => 'menus 1.2', 1 => "\x89PNG".b, 2 => 'menus 1.3', 3 => 'new', 4 => 'named by no line' })
      applied = QW::WaitingLoader.apply(game.root)
      assert_equal [['Better Menus', '1.2.0'], ['Better Menus', '1.3.0'], ['New Mod', '1']], applied
      assert_equal 'menus 1.3', File.binread(game.path('Patch/BetterMenus/menus.rb'))
      assert_equal "\x89PNG".b, File.binread(game.path('Patch/BetterMenus/icons.png'))
      refute File.exist?(game.path('Patch/BetterMenus/old_menus.rb'))
      assert_equal 'new', File.binread(game.path("Patch/New Mod/n\u00e9.rb"))
      assert_equal ['4'], Dir.children(game.path(WAITING))
      assert_empty QW::WaitingLoader.apply(game.root), 'a second start applies nothing'
    end
  end

  def test_lists_edited_by_hand_apply_the_same
    in_game(load: false) do |game|
      stage(game, "\xEF\xBB\xBF# note\r\nmod\tA\t1\r\nfile\t0\tPatch/A/a.rb\rfile\t1\t../outside.rb\n".b,
            { 0 => 'a', 1 => 'escape' })
      assert_equal [%w[A 1]], QW::WaitingLoader.apply(game.root)
      assert_equal 'a', File.binread(game.path('Patch/A/a.rb'))
      refute File.exist?(File.join(File.dirname(game.root), 'outside.rb'))
      refute File.exist?(game.path('outside.rb'))
      assert_equal "# note\n", File.binread(game.path("#{WAITING}/Waiting.txt"))
    end
  end
end
