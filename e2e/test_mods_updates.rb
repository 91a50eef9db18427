# "mods.updates", "mods.require" and "mods.fetched" against the local test website.
require_relative 'harness'
require_relative 'mods_site'

class TestModsUpdates < Minitest::Test
  include QW::Scenarios

  TIDY_11 = { version: '1.1', files: { 'Tidy/main.rb' => 'tidy 1.1' } }.freeze
  TIDY_10 = { version: '1.0', files: { 'Tidy/main.rb' => 'tidy 1.0' } }.freeze
  CORE_2 = { version: '2.0', files: { 'Quillwork/core.rb' => 'core 2' } }.freeze
  CORE_1 = { version: '1.0', files: { 'Quillwork/core.rb' => 'core 1' } }.freeze
  MAPS_2 = { version: '2', files: { 'Maps/maps.rb' => 'maps 2' } }.freeze
  MAPS_1 = { version: '1', files: { 'Maps/maps.rb' => 'maps 1' } }.freeze
  MODS = [
    { slug: 'tidy-ui', name: 'Tidy UI', versions: [TIDY_11, TIDY_10] },
    { slug: 'quillwork', name: 'Zed Core', versions: [CORE_2, CORE_1] },
    { slug: 'maps', name: 'Maps', tag: 'Data', versions: [MAPS_2, MAPS_1] }
  ].freeze

  def install(game, version)
    version[:files].each do |path, bytes|
      file = game.path("Patch/#{path}")
      FileUtils.mkdir_p(File.dirname(file))
      File.binwrite(file, bytes)
    end
  end

  def with_site(game)
    site = QW::ModsSite.beside(game)
    site.serve(QW::ModsSite::LIST => { 'body' => QW::ModsSite.list_of(MODS) })
    site.start_game(game) { |*started| yield(*started) }
  ensure
    site&.stop
  end

  def test_the_first_round_fetches_the_list_and_updates_then_show_the_library_first
    in_game(load: false) do |game|
      install(game, TIDY_10)
      install(game, CORE_1)
      install(game, MAPS_1)
      with_site(game) do |site, ctx|
        # The first call starts the process's first round; the list may or may not be in the cache yet.
        first = game.value_of(ctx, 'mods.updates')
        assert_equal %w[fetching site updates], first.keys

        events = drain_until(game, ctx, 'mods.fetched')
        assert_equal [['mods.fetched', { 'site' => true, 'collections' => false }]],
                     events.select { |t, _| t == 'mods.fetched' }
        assert_equal [], game.events(ctx, 100).select { |t, _| t == 'mods.fetched' }

        updates = game.value_of(ctx, 'mods.updates', { 'fetch' => false })
        assert_equal({ 'fetching' => false, 'site' => true, 'updates' => [
                       { 'id' => 'site:quillwork', 'name' => 'Zed Core', 'folder' => 'Quillwork', 'installed' => '1.0',
                         'latest' => '2.0', 'framework' => true },
                       { 'id' => 'site:tidy-ui', 'name' => 'Tidy UI', 'folder' => 'Tidy', 'installed' => '1.0',
                         'latest' => '1.1', 'framework' => false }
                     ] }, updates)
        assert_includes site.requests.map { |r| [r['method'], r['target']] }, ['GET', QW::ModsSite::LIST]

        # A second context hears of the ended round at its first drain.
        second = game.open_context
        assert_equal [['mods.fetched', { 'site' => true, 'collections' => false }]],
                     game.events(second, 1).select { |t, _| t == 'mods.fetched' }
      end
    end
  end

  def test_fetch_again_waits_half_an_hour_after_the_last_round
    in_game(load: false) do |game|
      with_site(game) do |site, ctx|
        game.value_of(ctx, 'mods.updates')
        drain_until(game, ctx, 'mods.fetched')
        2.times { game.value_of(ctx, 'mods.updates', { 'fetch' => true }) }
        sleep 0.3
        assert_equal 1, site.requests.count { |r| r['target'] == QW::ModsSite::LIST }
        refute game.day_log.include?('fetching the mod lists again for their updates')
        assert_equal 'bad_request', game.call(ctx, 'mods.updates', { 'fetch' => 'yes' }).value['error']
      end
    end
  end

  def test_require_tells_how_a_need_stands_against_the_fetched_list
    in_game(load: false) do |game|
      install(game, TIDY_10)
      with_site(game) do |_site, ctx|
        game.value_of(ctx, 'mods.updates')
        drain_until(game, ctx, 'mods.fetched')
        assert_equal({ 'state' => 'current', 'id' => 'site:tidy-ui', 'name' => 'Tidy UI', 'installed' => '1.0',
                       'offered' => nil, 'framework' => false },
                     game.value_of(ctx, 'mods.require', { 'name' => 'tidy-ui', 'version' => '1' }))
        assert_equal({ 'state' => 'update', 'id' => 'site:tidy-ui', 'name' => 'Tidy UI', 'installed' => '1.0',
                       'offered' => '1.1', 'framework' => false },
                     game.value_of(ctx, 'mods.require', { 'name' => 'Tidy', 'version' => '1.1', 'exact' => true }))
        assert_equal({ 'state' => 'by_hand', 'id' => 'site:maps', 'name' => 'Maps', 'installed' => nil,
                       'offered' => '2', 'framework' => false },
                     game.value_of(ctx, 'mods.require', { 'name' => 'site:maps', 'version' => '2' }))
        assert_equal({ 'state' => 'unavailable', 'id' => nil, 'name' => 'Nobody', 'installed' => nil,
                       'offered' => nil, 'framework' => false },
                     game.value_of(ctx, 'mods.require', { 'name' => 'Nobody', 'version' => '0.7.0' }))
        assert_equal({ 'ok' => false, 'error' => 'bad_request',
                       'text' => 'A need names a mod and a version such as 0.7.0.' },
                     game.call(ctx, 'mods.require', { 'name' => 'tidy-ui', 'version' => '0.7.0-beta' }).value)
        log = game.day_log(until_seen: 'Nobody needs 0.7.0: unavailable, an unknown version installed')
        assert_includes log, 'Tidy needs exactly 1.1: update, 1.0 installed, 1.1 offered'
      end
    end
  end
end
