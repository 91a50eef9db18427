# "mods.page", "mods.restart", "mods.remove", "mods.collection_on", "mods.describe", "mods.vote" and
# "mods.ratings", with pages opened through a stand-in xdg-open and the website's answers from the local
# test website.
require_relative 'harness'
require_relative 'mods_site'

class TestModsActions < Minitest::Test
  include QW::Scenarios

  KEY = 'ab' * 32
  TIDY = { version: '1.0', files: { 'Tidy/main.rb' => 'tidy 1.0', 'Tidy/data/a.txt' => 'a' } }.freeze
  MAPS = { version: '1', files: { 'Maps/maps.rb' => 'maps 1' } }.freeze
  CORE = { version: '1.0', files: { 'Quillwork/core.rb' => 'core 1' } }.freeze
  MODS = [
    { slug: 'tidy', name: 'Tidy UI', versions: [TIDY] },
    { slug: 'maps', name: 'Maps', versions: [MAPS] },
    { slug: 'quillwork', name: 'Zed Core', versions: [CORE] },
    { slug: 'absent', name: 'Absent Mod', versions: [{ version: '1', files: { 'Absent/a.rb' => 'x' } }] }
  ].freeze

  def put(game, relative, bytes)
    file = game.path(relative)
    FileUtils.mkdir_p(File.dirname(file))
    File.binwrite(file, bytes)
  end

  def install(game, version)
    version[:files].each { |path, bytes| put(game, "Patch/#{path}", bytes) }
  end

  # The website's list in the cache, with pages and links for Tidy and a page elsewhere for Maps.
  def cache_list(game, site)
    list = JSON.parse(QW::ModsSite.list_of(MODS))
    list['mods'][0]['page'] = "#{site}/mods/tidy"
    list['mods'][0]['links'] = { 'source' => 'https://code.example.com/tidy?a=1&b=$(id)' }
    list['mods'][1]['page'] = 'https://elsewhere.example.com/maps'
    put(game, 'Patch/Quillwork/Cache/site.json', JSON.generate(list))
    put(game, 'Patch/Quillwork/Cache/collections.json',
        JSON.generate('collections' => [{ 'slug' => 'starter', 'name' => 'Starter', 'mods' => [],
                                          'page' => "#{site}/collections/starter" }]))
  end

  # A stand-in xdg-open first on PATH, writing its arguments one a line to opened-<its pid>.txt.
  def stand_in_browser(game)
    bin = game.path('bin')
    FileUtils.mkdir_p(bin)
    File.write(File.join(bin, 'xdg-open'), <<~SH)
      #!/bin/sh
      printf '%s\\n' "$@" > #{bin}/tmp-$$ && mv #{bin}/tmp-$$ #{bin}/opened-$$.txt
    SH
    File.chmod(0o755, File.join(bin, 'xdg-open'))
    ENV['PATH'] = "#{bin}:#{ENV.fetch('PATH')}"
    bin
  end

  def opened(bin, count, wait: 10)
    deadline = Time.now + wait
    loop do
      files = Dir.glob(File.join(bin, 'opened-*.txt')).sort
      return files.map { |f| File.read(f) }.sort if files.size >= count
      flunk "the browser was started #{files.size} times, not #{count}" if Time.now > deadline

      sleep 0.02
    end
  end

  def test_pages_open_through_the_system_browser_or_are_refused_with_their_reason
    in_game(load: false) do |game|
      site = 'https://mods.example.com'
      ENV['HRG_MODS_SITE'] = site
      bin = stand_in_browser(game)
      cache_list(game, site)
      game.load
      game.start
      ctx = game.open_context
      opens = [[{ 'id' => 'site:tidy' }, "#{site}/mods/tidy"],
               [{ 'id' => 'site:tidy', 'link' => 'source' }, 'https://code.example.com/tidy?a=1&b=$(id)'],
               [{ 'id' => 'collection:starter' }, "#{site}/collections/starter"]]
      opens.each do |request, _|
        assert_equal({ 'opened' => true }, game.value_of(ctx, 'mods.page', request))
      end
      assert_equal(opens.map { |_, url| "#{url}\n" }.sort, opened(bin, 3))
      refusals = [[{ 'id' => 'site:tidy', 'link' => 'support' }, 'site:tidy: it has no support link'],
                  [{ 'id' => 'site:maps' }, 'site:maps: https://elsewhere.example.com/maps is not on the website'],
                  [{ 'id' => 'site:nobody' }, 'site:nobody: it has none'],
                  [{ 'id' => 'collection:none' }, 'collection:none: it has none'],
                  [{}, ': it has none']]
      refusals.each do |request, why|
        assert_equal({ 'opened' => false }, game.value_of(ctx, 'mods.page', request))
        assert_includes game.day_log(until_seen: "did not open the page of #{why}"), "did not open the page of #{why}"
      end
      sleep 0.2
      assert_equal 3, Dir.glob(File.join(bin, 'opened-*.txt')).size
      assert_equal 'bad_request', game.call(ctx, 'mods.page', { 'id' => 3 }).value['error']
      assert_equal error_envelope('bad_request', 'Expected a Hash, found nil.'), game.call(ctx, 'mods.page').value
      log = game.day_log(until_seen: "opened #{site}/collections/starter")
      assert_includes log, "opened #{site}/mods/tidy"
    end
  end

  def test_restart_refusals_boundaries_and_the_platform_that_cannot_restart
    in_game do |game|
      game.start
      ctx = game.open_context
      refused = lambda do |request, text|
        assert_equal({ 'started' => false, 'refused' => text }, game.value_of(ctx, 'mods.restart', request))
      end
      refused.call({ 'value' => 'x' }, 'A value needs an action.')
      refused.call({ 'action' => 'Install' }, 'Install is no action name.')
      refused.call({ 'action' => '-go' }, '-go is no action name.')
      refused.call({ 'action' => "a#{'b' * 64}" }, "a#{'b' * 64} is no action name.")
      refused.call({ 'action' => 'v', 'value' => 'v' * 1025 },
                   'The value of v is longer than 1024 letters or holds a null.')
      refused.call({ 'action' => 'v', 'value' => "a\0b" }, 'The value of v is longer than 1024 letters or holds a null.')
      # Accepted requests: this platform cannot start the game again.
      [{}, { 'action' => "a#{'b' * 63}" }, { 'action' => 'install.done', 'value' => 'a:b' },
       { 'action' => 'v', 'value' => "\u20ac" * 1024 }].each do |request|
        assert_equal({ 'started' => false, 'refused' => nil }, game.value_of(ctx, 'mods.restart', request))
      end
      line = 'did not start: the game cannot be started again on this platform'
      log = game.day_log(until_seen: /#{line}/)
      assert_includes log, 'did not restart the game: A value needs an action.'
      assert(log.any? { |l| l.start_with?('restart failed: ') && l.end_with?(line) }, log.inspect)
      assert_nil ENV['QUILLWORK_AFTER_RESTART']
      assert_equal 'bad_request', game.call(ctx, 'mods.restart', { 'action' => :go }).value['error']
    end
  end

  def test_remove_drops_staged_updates_refuses_the_library_and_keeps_the_first_refusal
    in_game(load: false) do |game|
      ENV['HRG_MODS_SITE'] = 'https://mods.example.com'
      cache_list(game, 'https://mods.example.com')
      [TIDY, MAPS, CORE].each { |v| install(game, v) }
      put(game, 'Patch/Loose/loose.rb', 'not on the website')
      put(game, 'Patch/Quillwork/Waiting/Waiting.txt',
          "mod\tTidy UI\t1.1\nfile\t0\tPatch/Tidy/main.rb\nmod\tMaps\t2\nfile\t1\tPatch/Maps/maps.rb\n")
      put(game, 'Patch/Quillwork/Waiting/0', 'tidy 1.1')
      put(game, 'Patch/Quillwork/Waiting/1', 'maps 2')
      game.load
      game.start
      ctx = game.open_context
      assert_equal({ 'removed' => ['Tidy UI'],
                     'refused' => 'Absent Mod cannot be removed here. Delete its files from the Patch folder.' },
                   game.value_of(ctx, 'mods.remove',
                                 { 'ids' => %w[site:absent site:tidy site:tidy Loose site:quillwork] }))
      refute File.exist?(game.path('Patch/Tidy/main.rb'))
      assert File.exist?(game.path('Patch/Loose/loose.rb'))
      assert File.exist?(game.path('Patch/Quillwork/core.rb'))
      assert_equal "mod\tMaps\t2\nfile\t1\tPatch/Maps/maps.rb\n",
                   File.binread(game.path('Patch/Quillwork/Waiting/Waiting.txt'))
      refute File.exist?(game.path('Patch/Quillwork/Waiting/0'))
      assert_equal({ 'removed' => ['Maps'], 'refused' => 'The Quillwork cannot remove itself.' },
                   game.value_of(ctx, 'mods.remove', { 'ids' => %w[site:quillwork site:maps] }))
      assert_equal '', File.binread(game.path('Patch/Quillwork/Waiting/Waiting.txt'))
      assert_equal({ 'removed' => [], 'refused' => nil }, game.value_of(ctx, 'mods.remove', {}))
      log = game.day_log(until_seen: 'removed 1 files of Maps 1 in Patch')
      assert_includes log, 'removed 2 files of Tidy UI 1.0 in Patch'
      names = game.value_of(ctx, 'mods.state')['mods'].map { |m| m['name'] }
      assert_empty names & %w[Tidy Maps]
      assert_includes names, 'Loose'
      assert_equal error_envelope('bad_request', 'Expected an Array, found a String.'),
                   game.call(ctx, 'mods.remove', { 'ids' => 'site:maps' }).value
    end
  end

  def test_a_collections_members_are_turned_on_in_its_order
    in_game(load: false) do |game|
      ENV['HRG_MODS_SITE'] = 'https://mods.example.com'
      mods = %w[alpha beta gamma other].map do |slug|
        { slug: slug, name: "#{slug.capitalize} Mod", versions: [{ version: '1', files: { "#{slug.capitalize}/m.rb" => slug } }] }
      end
      put(game, 'Patch/Quillwork/Cache/site.json', QW::ModsSite.list_of(mods))
      put(game, 'Patch/Quillwork/Cache/collections.json', JSON.generate(
        'collections' => [{ 'slug' => 'starter', 'name' => 'Starter',
                            'mods' => [{ 'slug' => 'gamma', 'available' => true }, { 'slug' => 'beta', 'available' => false },
                                       { 'slug' => 'alpha', 'available' => true }] }]
      ))
      mods.each { |mod| install(game, mod[:versions][0]) }
      game.load
      game.start
      ctx = game.open_context
      off = game.value_of(ctx, 'mods.set', { 'on' => { 'Alpha' => false, 'Beta' => false, 'Gamma' => false } })
      assert_equal %w[Alpha Beta Gamma Other], off['mods'].map { |m| m['name'] }
      reply = game.value_of(ctx, 'mods.collection_on', { 'id' => 'collection:starter' })
      assert_equal %w[mods fetching site ini written refused others], reply.keys
      assert_equal [%w[Gamma true], %w[Beta false], %w[Alpha true], %w[Other true]],
                   reply['mods'].map { |m| [m['name'], m['on'].to_s] }
      assert_equal [true, []], [reply['written'], reply['refused']]
      assert_equal [['Other', 'Other Mod']], reply['others']
      assert_includes game.day_log(until_seen: /collection:starter/),
                      'turned on 2 mods of the collection collection:starter in its order; 1 other mods are on'
      assert_includes File.read(game.path('Patch/Quillwork/Mods.ini')), 'Gamma'
      unknown = game.value_of(ctx, 'mods.collection_on', { 'id' => 'collection:nope' })
      assert_equal [['collection:nope', 'This collection is not in the lists.']], unknown['refused']
    end
  end

  def test_describe_vote_and_ratings_against_the_website
    in_game(load: false) do |game|
      site = QW::ModsSite.beside(game)
      site.serve(QW::ModsSite::LIST => { 'body' => QW::ModsSite.list_of(MODS) },
                 '/api/mods/tidy?schema=4' => { 'body' => JSON.generate('mod' => { 'description' => "# Tidy\n\nKeeps *things* tidy." }) },
                 '/api/mods/tidy/vote' => { 'body' => JSON.generate('vote' => 'up', 'up' => 3) },
                 '/api/votes' => { 'body' => JSON.generate('votes' => []) })
      site.trusted!
      put(game, 'Patch/Quillwork/Install.ini', "key=#{KEY}\ndownloaded=tidy\n")
      game.load
      game.start
      ctx = game.open_context

      assert_equal({ 'lines' => nil, 'fetching' => false },
                   game.value_of(ctx, 'mods.describe', { 'id' => 'site:tidy', 'fetch' => false }))
      assert_equal({ 'lines' => nil, 'fetching' => true }, game.value_of(ctx, 'mods.describe', { 'id' => 'site:tidy' }))
      events = drain_until(game, ctx, 'mods.described')
      assert_equal [['mods.described', { 'id' => 'site:tidy' }]], events.select { |t, _| t == 'mods.described' }
      described = game.value_of(ctx, 'mods.describe', { 'id' => 'site:tidy' })
      assert_equal false, described['fetching']
      assert_includes described['lines'].join("\n"), 'Tidy'

      assert_equal({ 'started' => false, 'refused' => 'UnknownVote' },
                   game.value_of(ctx, 'mods.vote', { 'id' => 'site:tidy', 'vote' => 'down' }))
      assert_equal({ 'started' => false, 'refused' => 'NotDownloaded' },
                   game.value_of(ctx, 'mods.vote', { 'id' => 'collection:tidy', 'vote' => 'up' }))
      assert_equal({ 'started' => true, 'refused' => nil },
                   game.value_of(ctx, 'mods.vote', { 'id' => 'site:tidy', 'vote' => 'up' }))
      events = drain_until(game, ctx, 'mods.voted')
      assert_equal [['mods.voted', { 'id' => 'site:tidy', 'vote' => 'up', 'error' => nil }]],
                   events.select { |t, _| t == 'mods.voted' }
      # The website writes down what it received a moment after it answered.
      deadline = Time.now + 5
      sleep 0.02 until (put_request = site.requests.find { |r| r['method'] == 'PUT' }) || Time.now > deadline
      assert_equal({ 'method' => 'PUT', 'target' => '/api/mods/tidy/vote', 'authorization' => "Bearer #{KEY}" },
                   put_request)

      # Each event was told once, and a new context does not hear them again.
      assert_equal [], game.events(ctx, 1000).reject { |t, _| t == 'mods.fetched' || t == 'mods.pictures' }
      ctx = game.open_context
      assert_equal [], game.events(ctx, 1).reject { |t, _| t == 'mods.fetched' || t == 'mods.pictures' }

      assert_equal({ 'on' => true }, game.value_of(ctx, 'mods.ratings'))
      assert_equal({ 'on' => false }, game.value_of(ctx, 'mods.ratings', { 'on' => false }))
      assert_equal 'off', game.install_state['ratings']
      assert_equal({ 'started' => false, 'refused' => 'RatingsOff' },
                   game.value_of(ctx, 'mods.vote', { 'id' => 'site:tidy', 'vote' => 'up' }))
      assert_equal({ 'on' => true }, game.value_of(ctx, 'mods.ratings', { 'on' => true }))
      log = game.day_log(until_seen: /a vote "down" on site:tidy was refused/)
      assert_includes log, 'a vote "down" on site:tidy was refused: mods are only upvoted'
    ensure
      site&.stop
    end
  end
end
