# "mods.install", "mods.installing" and "mods.installed" against the local test website, the mod list
# seeded in the game's cache and served as the website's list.
require 'zlib'
require_relative 'harness'
require_relative 'mods_site'
require_relative 'waiting_loader'

class TestModsInstall < Minitest::Test
  include QW::Scenarios

  MAPS_11 = { version: '1.1', files: { 'Maps/Maps.rb' => "puts 'maps 1.1'\n", 'Maps/world.txt' => 'world 1.1' } }.freeze
  MAPS_10 = { version: '1.0', files: { 'Maps/Maps.rb' => "puts 'maps 1.0'\n", 'Maps/old.txt' => 'old' } }.freeze
  MENUS = { version: '2.0', files: { 'Menus/Menus.rb' => "puts 'menus'\n", 'Menus/icons/a.txt' => 'icon' } }.freeze
  SOUNDS = { version: '0.3', files: { 'Sounds/Sounds.rb' => "puts 'sounds'\n" } }.freeze
  BIG = { version: '1', files: { 'Big/Big.rb' => "puts 'big'\n" } }.freeze
  PC_ONLY = { version: '1', files: { 'Desk/Desk.rb' => "puts 'desk'\n" } }.freeze

  # A ZIP archive of the files, stored, as a website serves a package.
  def self.zip(files)
    out = ''.b
    central = ''.b
    files.each do |name, bytes|
      name = name.b
      bytes = bytes.b
      crc = Zlib.crc32(bytes)
      offset = out.bytesize
      out << [0x04034b50, 20, 0x0800, 0, 0, 0x21, crc, bytes.bytesize, bytes.bytesize, name.bytesize, 0]
             .pack('VvvvvvVVVvv') << name << bytes
      central << [0x02014b50, 20, 20, 0x0800, 0, 0, 0x21, crc, bytes.bytesize, bytes.bytesize, name.bytesize,
                  0, 0, 0, 0, 0, offset].pack('VvvvvvvVVVvvvvvVV') << name
    end
    out << central
    out << [0x06054b50, 0, 0, files.size, files.size, central.bytesize, out.bytesize - central.bytesize, 0]
           .pack('VvvvvVVv')
  end

  def target_of(slug, version) = "/files/#{slug}-#{version}.zip"

  # The list of the mods, each version's package a ZIP of its files served by the website.
  def mods_on(site, folder)
    mods = [
      { slug: 'maps', name: 'World Maps', versions: [MAPS_11, MAPS_10] },
      { slug: 'menus', name: 'Fine Menus', versions: [MENUS] },
      { slug: 'sounds', name: 'Sounds', versions: [SOUNDS] },
      { slug: 'big', name: 'Big Data', tag: 'Data', versions: [BIG] }
    ]
    answers = {}
    mods.each do |mod|
      mod[:versions] = mod[:versions].map do |version|
        zip = self.class.zip(version[:files])
        file = File.join(folder, "#{mod[:slug]}-#{version[:version]}.zip")
        File.binwrite(file, zip)
        target = target_of(mod[:slug], version[:version])
        answers[target] = { 'body_file' => file }
        version.merge(package: zip, url: site.url(target))
      end
    end
    [mods, answers]
  end

  # A list for another platform only.
  def elsewhere_list(list)
    other = JSON.parse(QW::ModsSite.list_of([{ slug: 'desk', name: 'Desk Tools', versions: [PC_ONLY] }]))
    other['mods'][0]['versions'][0]['packages'][0]['platform'] = 'pc'
    parsed = JSON.parse(list)
    parsed['mods'] += other['mods']
    JSON.generate(parsed)
  end

  def site_folder(game) = File.join(File.dirname(game.root), "#{File.basename(game.root)}-site")

  # Starts the website and the game with the list in its cache; `answers` change what the website serves.
  def with_site(game, answers: {})
    folder = site_folder(game)
    site = QW::ModsSite.new(folder)
    mods, packages = mods_on(site, folder)
    list = elsewhere_list(QW::ModsSite.list_of(mods))
    site.serve(packages.merge(QW::ModsSite::LIST => { 'body' => list }).merge(answers))
    FileUtils.mkdir_p(game.path('Patch/Quillwork/Cache'))
    File.binwrite(game.path('Patch/Quillwork/Cache/site.json'), list)
    FileUtils.mkdir_p(game.path('tmp'))
    ENV['TMPDIR'] = game.path('tmp')
    site.start_game(game) { |*started| yield(*started) }
  ensure
    site&.stop
  end

  def install(game, ctx, request)
    game.value_of(ctx, 'mods.install', request)
  end

  # Drains until "mods.installed" comes; answers every event drained, one list per drain.
  def drains_until_installed(game, ctx, wait: 20)
    deadline = Time.now + wait
    drains = []
    loop do
      events = game.events(ctx, drains.size + 1).reject { |t, _| t == 'mods.fetched' }
      drains << events
      return drains if events.any? { |t, _| t == 'mods.installed' }
      flunk "no mods.installed within #{wait} s: #{drains.inspect}" if Time.now > deadline

      sleep 0.01
    end
  end

  def installed_event(drains) = drains.flatten(1).find { |t, _| t == 'mods.installed' }&.last

  def patch_files(game)
    Dir.glob('**/*', base: game.path('Patch')).reject do |p|
      p.start_with?('Quillwork') || File.directory?(game.path("Patch/#{p}"))
    end.sort
  end

  def rounds_left(game) = Dir.children(game.path('tmp')).select { |n| n.start_with?('hgqw-mods-') }

  def test_refusals_and_requests_of_the_wrong_kind
    in_game(load: false) do |game|
      with_site(game) do |site, ctx|
        [
          [{}, 'No mod was named.'],
          [{ 'ids' => [] }, 'No mod was named.'],
          [{ 'ids' => ['site:nope'] }, 'site:nope is not available right now. Try again in a minute.'],
          [{ 'ids' => ['site:maps'], 'versions' => { 'site:maps' => '0.5' } },
           'site:maps is not available right now. Try again in a minute.'],
          [{ 'ids' => ['site:desk'] }, 'Desk Tools is not available on this platform.'],
          [{ 'ids' => %w[site:maps site:big] }, 'Big Data is installed by hand from its page on the website.']
        ].each do |request, refusal|
          assert_equal({ 'started' => false, 'refused' => refusal }, install(game, ctx, request), request.inspect)
        end
        [
          [nil, 'Expected a Hash, found nil.'],
          [{ 'ids' => 'site:maps' }, 'Expected an Array, found a String.'],
          [{ 'ids' => [7] }, 'Expected a String, found an Integer.'],
          [{ 'versions' => [] }, 'Expected a Hash, found an Array.'],
          [{ 'ids' => ['site:maps'], 'running' => 'Maps' }, 'Expected an Array, found a String.']
        ].each do |request, text|
          assert_equal error_envelope('bad_request', text), game.call(ctx, 'mods.install', request).value,
                       request.inspect
        end
        log = game.day_log(until_seen: 'did not install site:maps, site:big: Big Data is installed by hand ' \
                                       'from its page on the website.')
        assert_includes log, 'did not install : No mod was named.'
        assert_includes log, 'did not install site:desk: Desk Tools is not available on this platform.'
        assert_equal [], game.events(ctx, 1).reject { |t, _| t == 'mods.fetched' }
        assert_empty patch_files(game)
        refute(site.requests.any? { |r| r['target'].start_with?('/files/') })
      end
    end
  end

  def test_a_job_of_several_mods_is_told_and_installed
    in_game(load: false) do |game|
      with_site(game) do |site, ctx|
        # The same id twice installs the mod once.
        assert_equal({ 'started' => true, 'refused' => nil },
                     install(game, ctx, { 'ids' => %w[site:maps site:menus site:maps site:sounds] }))
        drains = drains_until_installed(game, ctx)
        drains.each { |events| assert_operator events.count { |t, _| t == 'mods.installing' }, :<=, 1 }
        installing = drains.flatten(1).select { |t, _| t == 'mods.installing' }.map(&:last)
        installing.each do |payload|
          assert_equal %w[done total mod], payload.keys
          assert_equal 3, payload['total']
        end
        assert_equal installing.map { |p| p['done'] }.sort, installing.map { |p| p['done'] }
        assert_equal({ 'installed' => %w[Maps Menus Sounds], 'mod' => nil, 'error' => nil }, installed_event(drains))
        assert_equal 1, drains.flatten(1).count { |t, _| t == 'mods.installed' }
        5.times { |i| assert_equal [], game.events(ctx, 100 + i).reject { |t, _| t == 'mods.fetched' } }

        (MAPS_11[:files].merge(MENUS[:files]).merge(SOUNDS[:files])).each do |path, bytes|
          assert_equal bytes.b, File.binread(game.path("Patch/#{path}")), path
        end
        assert_empty rounds_left(game)
        downloads = site.requests.select { |r| r['target'].start_with?('/files/') }
        assert_equal [target_of('maps', '1.1'), target_of('menus', '2.0'), target_of('sounds', '0.3')],
                     downloads.map { |r| r['target'] }
        key = game.install_state['key']
        assert_match(/\A[0-9a-f]{64}\z/, key)
        downloads.each { |r| assert_equal "Bearer #{key}", r['authorization'] }
        assert_equal 'maps menus sounds', game.install_state['downloaded']
        log = game.day_log(until_seen: /\Ainstalled World Maps 1.1, Fine Menus 2.0, Sounds 0.3: 5 files\z/)
        assert_includes log, 'installing site:maps 1.1 as Patch/Maps, site:menus 2.0 as Patch/Menus, ' \
                             'site:sounds 0.3 as Patch/Sounds'
      end
    end
  end

  def test_a_failed_second_download_is_charged_to_it_and_nothing_is_written
    in_game(load: false) do |game|
      with_site(game, answers: { target_of('menus', '2.0') => { 'status' => 404, 'body' => 'gone' } }) do |site, ctx|
        assert_equal({ 'started' => true, 'refused' => nil },
                     install(game, ctx, { 'ids' => %w[site:maps site:menus site:sounds] }))
        assert_equal({ 'installed' => [], 'mod' => 'Fine Menus', 'error' => 'The website answered 404.' },
                     installed_event(drains_until_installed(game, ctx)))
        assert_empty patch_files(game)
        assert_empty rounds_left(game)
        refute(site.requests.any? { |r| r['target'] == target_of('sounds', '0.3') })
        # Only a verified package counts as downloaded with the key.
        assert_equal 'maps', game.install_state['downloaded']
        game.day_log(until_seen: 'the install of Fine Menus failed: The website answered 404.; the player reads: ' \
                                 'The website answered 404.')
      end
    end
  end

  def test_an_older_version_named_in_versions_is_installed
    in_game(load: false) do |game|
      with_site(game) do |site, ctx|
        assert_equal({ 'started' => true, 'refused' => nil },
                     install(game, ctx, { 'ids' => ['site:maps'], 'versions' => { 'site:maps' => '1.0' } }))
        assert_equal({ 'installed' => ['Maps'], 'mod' => nil, 'error' => nil },
                     installed_event(drains_until_installed(game, ctx)))
        assert_equal %w[Maps/Maps.rb Maps/old.txt], patch_files(game)
        assert_equal "puts 'maps 1.0'\n", File.binread(game.path('Patch/Maps/Maps.rb'))
        assert_includes site.requests.map { |r| r['target'] }, target_of('maps', '1.0')

        # Then the newest version: the file 1.0 shipped and 1.1 does not goes, as it is unchanged.
        assert_equal({ 'started' => true, 'refused' => nil },
                     install(game, ctx, { 'ids' => ['site:maps'], 'versions' => { 'site:maps' => nil } }))
        assert_equal({ 'installed' => ['Maps'], 'mod' => nil, 'error' => nil },
                     installed_event(drains_until_installed(game, ctx)))
        assert_equal %w[Maps/Maps.rb Maps/world.txt], patch_files(game)
      end
    end
  end

  def test_a_second_install_is_refused_while_a_download_hangs
    in_game(load: false) do |game|
      with_site(game) do |site, ctx|
        target = target_of('menus', '2.0')
        site.serve(target => { 'body_file' => File.join(site_folder(game), 'menus-2.0.zip'), 'hold' => 'menus' })
        assert_equal({ 'started' => true, 'refused' => nil }, install(game, ctx, { 'ids' => %w[site:maps site:menus] }))
        deadline = Time.now + 10
        sleep 0.01 until site.requests.any? { |r| r['target'] == target } || Time.now > deadline
        assert_equal({ 'started' => false, 'refused' => 'Another install is running.' },
                     install(game, ctx, { 'ids' => ['site:sounds'] }))
        events = game.events(ctx, 1).reject { |t, _| t == 'mods.fetched' }
        assert_equal [['mods.installing', { 'done' => 1, 'total' => 2, 'mod' => 'Fine Menus' }]], events
        # The job keeps the package it has in its own folder meanwhile, not in memory.
        spill = rounds_left(game)
        assert_equal 1, spill.size
        assert_equal ['0'], Dir.children(game.path("tmp/#{spill[0]}"))
        site.release('menus')
        assert_equal({ 'installed' => %w[Maps Menus], 'mod' => nil, 'error' => nil },
                     installed_event(drains_until_installed(game, ctx)))
        refute File.exist?(game.path('Patch/Sounds/Sounds.rb'))
        game.day_log(until_seen: 'did not install site:sounds: Another install is running.')
      end
    end
  end

  def test_a_mod_the_game_runs_is_staged_and_applied_at_the_next_start
    in_game(load: false) do |game|
      MAPS_10[:files].each do |path, bytes|
        FileUtils.mkdir_p(File.dirname(game.path("Patch/#{path}")))
        File.binwrite(game.path("Patch/#{path}"), bytes)
      end
      with_site(game) do |_site, ctx|
        assert_equal({ 'started' => true, 'refused' => nil },
                     install(game, ctx, { 'ids' => %w[site:maps site:sounds], 'running' => %w[MAPS Other] }))
        assert_equal({ 'installed' => %w[Maps Sounds], 'mod' => nil, 'error' => nil },
                     installed_event(drains_until_installed(game, ctx)))
        # Maps waits: Patch still holds 1.0; Sounds is in place.
        assert_equal "puts 'maps 1.0'\n", File.binread(game.path('Patch/Maps/Maps.rb'))
        assert_equal "puts 'sounds'\n", File.binread(game.path('Patch/Sounds/Sounds.rb'))
        assert_equal "mod\tWorld Maps\t1.1\nfile\t0\tPatch/Maps/Maps.rb\nfile\t1\tPatch/Maps/world.txt\n" \
                     "remove\tPatch/Maps/old.txt\n".b,
                     File.binread(game.path('Patch/Quillwork/Waiting/Waiting.txt'))
        game.day_log(until_seen: 'installing site:maps 1.1 as Patch/Maps, site:sounds 0.3 as Patch/Sounds; Maps ' \
                                 'wait for the next start')
      end
      assert_equal [['World Maps', '1.1']], QW::WaitingLoader.apply(game.root)
      assert_equal %w[Maps/Maps.rb Maps/world.txt Sounds/Sounds.rb], patch_files(game)
      assert_equal "puts 'maps 1.1'\n", File.binread(game.path('Patch/Maps/Maps.rb'))
    end
  end

  def test_a_folder_where_a_file_goes_puts_every_file_back
    in_game(load: false) do |game|
      FileUtils.mkdir_p(game.path('Patch/Maps'))
      File.binwrite(game.path('Patch/Maps/Maps.rb'), 'my own maps')
      FileUtils.mkdir_p(game.path('Patch/Menus/icons/a.txt'))
      with_site(game) do |_site, ctx|
        install(game, ctx, { 'ids' => %w[site:maps site:menus] })
        event = installed_event(drains_until_installed(game, ctx))
        assert_equal [], event['installed']
        assert_equal 'Fine Menus', event['mod']
        assert event['error'].start_with?('The files could not be written: '), event['error']
        assert_equal 'my own maps', File.binread(game.path('Patch/Maps/Maps.rb'))
        refute File.exist?(game.path('Patch/Maps/world.txt'))
        refute File.exist?(game.path('Patch/Menus/Menus.rb'))
        assert File.directory?(game.path('Patch/Menus/icons/a.txt'))
        assert_empty rounds_left(game)
        game.day_log(until_seen: /\Athe install of Fine Menus failed: .*; the player reads: The files could not be written: /)
      end
    end
  end

  def test_a_context_opened_after_a_job_is_told_once
    in_game(load: false) do |game|
      with_site(game) do |_site, ctx|
        install(game, ctx, { 'ids' => ['site:sounds'] })
        ended = { 'installed' => ['Sounds'], 'mod' => nil, 'error' => nil }
        assert_equal ended, installed_event(drains_until_installed(game, ctx))
        later = game.open_context
        assert_equal [['mods.installed', ended]], game.events(later, 1).reject { |t, _| t == 'mods.fetched' }
        assert_equal [], game.events(later, 2).reject { |t, _| t == 'mods.fetched' }
      end
    end
  end
end
