# "mods.browse" over a seeded cache, with the thumbnails served by the local test website.
require 'digest'
require 'zlib'
require_relative 'harness'
require_relative 'mods_site'

class TestModsBrowse < Minitest::Test
  include QW::Scenarios

  KEY = 'ab' * 32
  ROW_KEYS = %w[id name author source page summary tag by_hand brings status installed place folder on latest
                bytes files notes picture spoiler picture_waits framework needs newer_elsewhere search details
                upvotes vote rate].freeze

  # A PNG of 2x2 pixels, as the picture worker takes it.
  def png
    chunk = ->(type, data) { [data.bytesize].pack('N') + type + data + [Zlib.crc32(type + data)].pack('N') }
    raw = ("\0".b + ("\xff\x80\x00".b * 2)) * 2
    "\x89PNG\r\n\x1a\n".b + chunk.call('IHDR', [2, 2, 8, 2, 0, 0, 0].pack('NNCCCCC')) +
      chunk.call('IDAT', Zlib::Deflate.deflate(raw)) + chunk.call('IEND', '')
  end

  def package(platform, slug, files)
    { 'platform' => platform, 'name' => "#{slug}.zip", 'size' => 3, 'sha256' => Digest::SHA256.hexdigest('zip'),
      'url' => 'https://example.invalid/p.zip',
      'files' => files.map { |path, bytes| { 'path' => path, 'sha256' => Digest::SHA256.hexdigest(bytes) } } }
  end

  # The POSIX build is the one the Android player loads: its own packages are the "android" ones.
  OWN = 'android'
  OTHER = 'pc'

  def version(number, slug, files, day, platform: OWN, **notes)
    { 'version' => number, 'uploadedAt' => format('2024-05-%02dT12:00:00Z', day),
      'packages' => [package(platform, slug, files)] }.merge(notes.transform_keys(&:to_s))
  end

  TIDY_11 = { 'Tidy/main.rb' => 'tidy 1.1' }.freeze
  TIDY_10 = { 'Tidy/main.rb' => 'tidy 1.0' }.freeze
  MAPS_2 = { 'Maps/maps.rb' => 'maps 2' }.freeze
  MAPS_1 = { 'Maps/maps.rb' => 'maps 1' }.freeze

  def list(base)
    tidy_notes = {
      requires: [{ 'slug' => 'core-lib', 'minVersion' => '2.0' }, { 'slug' => 'Quillwork', 'minVersion' => '0.1' },
                 { 'slug' => 'old-helper' }],
      saveSafety: 'add-only', loadAfter: ['core-lib'], loadBefore: ['nobody-mod'], knownIssues: ['Slow on big maps.'],
      options: [{ 'name' => 'Speed', 'help' => 'How fast.' }],
      hotkeys: [{ 'name' => 'Open', 'help' => '', 'key' => 116 }, { 'name' => 'Odd', 'key' => 186 },
                { 'name' => 'Unbound' }],
      conflicts: [{ 'slug' => 'OldHelper', 'note' => 'Both patch the menu.' }]
    }
    mods = [
      { 'slug' => 'tidy-ui', 'name' => 'Tidy UI', 'author' => 'Ann', 'summary' => 'Tidier menus.',
        'page' => "#{base}/mods/tidy-ui", 'tag' => 'Regular',
        'thumbnail' => { 'url' => "#{base}/thumbs/tidy.png", 'width' => 2, 'height' => 2, 'spoiler' => true },
        'downloads' => 10, 'rating' => { 'up' => 4 },
        'categories' => [{ 'slug' => 'ui', 'name' => 'Interface' }, { 'slug' => 'maps', 'name' => '' }],
        'keywords' => ['menu'], 'languages' => %w[en ru], 'worksWith' => ['steam'],
        'links' => { 'source' => 'https://code.example/tidy' }, 'credits' => [{ 'name' => 'Bea', 'role' => 'art' }],
        'license' => { 'name' => 'MIT', 'reuploads' => 'with-credit', 'edits' => 'ask-first' },
        'versions' => [version('1.1', 'tidy-ui', TIDY_11, 20, **tidy_notes),
                       version('1.0', 'tidy-ui', TIDY_10, 10)] },
      { 'slug' => 'core-lib', 'name' => 'Core Lib', 'author' => 'Cy', 'downloads' => 30,
        'thumbnail' => { 'url' => "#{base}/thumbs/core.png" },
        'versions' => [version('2.0', 'core-lib', { 'Core/core.rb' => 'core' }, 20,
                               requires: [{ 'slug' => 'deep-lib' }])] },
      { 'slug' => 'deep-lib', 'name' => 'Deep Lib',
        'versions' => [version('1.0', 'deep-lib', { 'Deep/deep.rb' => 'deep' }, 20,
                               requires: [{ 'slug' => 'core-lib' }])] },
      { 'slug' => 'old-helper', 'name' => 'Old Helper',
        'versions' => [version('1.0', 'old-helper', { 'OldHelper/helper.rb' => 'helper' }, 20)] },
      { 'slug' => 'hand-maps', 'name' => 'Hand Maps', 'tag' => 'Data',
        'versions' => [version('2', 'hand-maps', MAPS_2, 20), version('1', 'hand-maps', MAPS_1, 10)] },
      { 'slug' => 'newer', 'name' => 'Newer',
        'versions' => [version('3.0', 'newer', { 'Newer/n.rb' => 'n3' }, 25, platform: OTHER),
                       version('2.0', 'newer', { 'Newer/n.rb' => 'n2' }, 20)] },
      { 'slug' => 'desk', 'name' => 'Desk Pack', 'tag' => 'Data', 'summary' => 'Computers only.',
        'thumbnail' => { 'url' => "#{base}/thumbs/desk.png" },
        'versions' => [version('1.5', 'desk', { 'Desk/d.rb' => 'd' }, 20, platform: OTHER,
                               conflicts: [{ 'slug' => 'Loose', 'note' => 'Never met.' },
                                           { 'slug' => 'OldHelper', 'note' => 'Clash.' }])] }
    ]
    JSON.generate('mods' => mods)
  end

  def collections(base)
    JSON.generate('collections' => [
                    { 'slug' => 'starter', 'name' => 'Starter', 'summary' => 'Begin here', 'author' => 'Cat',
                      'page' => "#{base}/c/starter",
                      'mods' => [{ 'slug' => 'tidy-ui', 'version' => '1.0', 'available' => true },
                                 { 'slug' => 'core-lib', 'available' => true },
                                 { 'slug' => 'desk', 'version' => '1', 'available' => true },
                                 { 'slug' => 'gone', 'version' => '', 'available' => true }] },
                    { 'slug' => 'maps', 'name' => 'Map Makers', 'mods' => [] }
                  ])
  end

  FILTERS = JSON.generate('categories' => [{ 'value' => 'ui', 'name' => 'Interface' },
                                           { 'value' => 'maps', 'name' => 'Maps' }],
                          'keywords' => [{ 'value' => 'menu' }, { 'value' => 'unused' }])

  def put(game, relative, bytes)
    file = game.path(relative)
    FileUtils.mkdir_p(File.dirname(file))
    File.binwrite(file, bytes)
  end

  def picture_of(url) = "Patch/Quillwork/Cache/Thumbnails/#{Digest::SHA256.hexdigest(url)[0, 16]}.png"

  # The game with Tidy UI 1.0, Hand Maps 1 and a loose helper script in Patch, the cache seeded, and the
  # website serving the thumbnails only (its lists answer 404, so the seeded cache stays).
  def with_game(game, install: "key=#{KEY}\ndownloaded=tidy-ui\n")
    site = QW::ModsSite.beside(game)
    File.binwrite(File.join(site_folder(game), 'thumb.png'), png)
    site.serve('/thumbs/tidy.png' => { 'body_file' => File.join(site_folder(game), 'thumb.png') },
               '/thumbs/core.png' => { 'body_file' => File.join(site_folder(game), 'thumb.png') },
               '/thumbs/desk.png' => { 'body_file' => File.join(site_folder(game), 'thumb.png') })
    put(game, 'Patch/Quillwork/Cache/site.json', list(site.base))
    put(game, 'Patch/Quillwork/Cache/collections.json', collections(site.base))
    put(game, 'Patch/Quillwork/Cache/filters.json', FILTERS)
    put(game, 'Patch/Quillwork/Cache/votes.json', JSON.generate('votes' => [{ 'slug' => 'tidy-ui', 'vote' => 'up' }]))
    put(game, 'Patch/Quillwork/Install.ini', install)
    TIDY_10.merge(MAPS_1).each { |path, bytes| put(game, "Patch/#{path}", bytes) }
    # A helper script put in by hand: it matches the website's Old Helper by name, at no known version.
    put(game, 'Patch/OldHelper.rb', "# a helper put in by hand\n")
    put(game, 'Patch/Loose.rb', "# no website knows it\n")
    site.start_game(game) { |*started| yield(*started) }
  ensure
    site&.stop
  end

  def site_folder(game) = File.join(File.dirname(game.root), "#{File.basename(game.root)}-site")

  def row(reply, id) = reply['mods'].find { |r| r['id'] == id } || flunk("no row #{id}")

  # Browses until the picture worker has ended its round.
  def browse_pictured(game, ctx, request = nil, wait: 15)
    deadline = Time.now + wait
    loop do
      reply = game.value_of(ctx, 'mods.browse', request)
      return reply unless reply['pictures']
      flunk 'the picture round did not end' if Time.now > deadline

      sleep 0.05
    end
  end

  def test_rows_of_every_kind_with_their_details_needs_brings_and_pictures
    in_game(load: false) do |game|
      with_game(game) do |site, ctx|
        reply = browse_pictured(game, ctx)
        assert_equal %w[fetching pictures site collections_kept total collections_total picks filters mods updates
                        collections], reply.keys
        assert_equal true, reply['site']
        assert_equal 7, reply['total']
        # The mod for the other platform shows only when the player picks any platform.
        assert_equal %w[site:core-lib site:deep-lib site:hand-maps site:newer site:old-helper site:tidy-ui],
                     reply['mods'].map { |r| r['id'] }
        any = game.value_of(ctx, 'mods.browse', { 'picks' => { 'platform' => 'any' } })
        assert_equal 1, any['picks']
        assert_equal 7, any['mods'].size
        reply['mods'].each { |r| assert_equal ROW_KEYS, r.keys, r['id'] }
        # Hand Maps has an update too, but it is installed by hand.
        assert_equal ['site:tidy-ui'], reply['updates'].map { |r| r['id'] }
        assert_equal 'update', row(reply, 'site:hand-maps')['status']
        assert_equal true, row(reply, 'site:hand-maps')['by_hand']

        # The library's own need shows its build version.
        assert_match(/\A\d+\.\d+\.\d+\z/, row(reply, 'site:tidy-ui')['needs'][1][3])
        tidy_picture = picture_of("#{site.base}/thumbs/tidy.png")
        assert File.exist?(game.path(tidy_picture)), 'the picture worker cached the thumbnail'
        assert_equal({
                       'id' => 'site:tidy-ui', 'name' => 'Tidy UI', 'author' => 'Ann', 'source' => 'site', 'page' => true,
                       'summary' => 'Tidier menus.', 'tag' => 'Regular', 'by_hand' => false,
                       'brings' => ['site:core-lib', 'site:deep-lib'], 'status' => 'update', 'installed' => '1.0',
                       'place' => 'Patch', 'folder' => 'Tidy', 'on' => true, 'latest' => '1.1', 'bytes' => 3,
                       'files' => 1, 'notes' => [], 'picture' => tidy_picture, 'spoiler' => true,
                       'picture_waits' => false, 'framework' => false,
                       'needs' => [['Core Lib', '2.0', 'missing', '', '', 'site:core-lib'],
                                   ['Quillwork', '0.1', 'on', row(reply, 'site:tidy-ui')['needs'][1][3], '', nil],
                                   ['Old Helper', '', 'on', '?', 'OldHelper', 'site:old-helper']],
                       'newer_elsewhere' => nil, 'search' => "Tidy UI\nTidier menus.\nAnn\nmenu",
                       'details' => {
                         'save' => 'add-only',
                         'conflicts' => [['Old Helper', 'Both patch the menu.', true, 'OldHelper']],
                         'load_after' => ['Core Lib'], 'load_before' => ['nobody-mod'],
                         'known_issues' => ['Slow on big maps.'], 'options' => [['Speed', 'How fast.']],
                         'hotkeys' => [%w[Open F5], ['Odd', 'Key 186'], ['Unbound', '']],
                         'works_with' => ['steam'], 'languages' => %w[English Russian],
                         'categories' => %w[Interface maps], 'keywords' => ['menu'], 'credits' => [%w[Bea art]],
                         'license' => %w[MIT with-credit ask-first],
                         'links' => [['source', 'https://code.example/tidy']]
                       },
                       'upvotes' => 4, 'vote' => 'up', 'rate' => nil
                     }, row(reply, 'site:tidy-ui'))

        core = row(reply, 'site:core-lib')
        assert_equal [nil, '', 'Core', 'Regular', 'available'],
                     [core['on'], core['place'], core['folder'], core['tag'], core['status']]
        assert_equal ['site:deep-lib'], core['brings']
        assert_equal picture_of("#{site.base}/thumbs/core.png"), core['picture']
        assert_equal 'NotDownloaded', core['rate']
        # A circle back to the browsed mod stops there; the installed Old Helper is never brought.
        assert_equal ['site:core-lib'], row(reply, 'site:deep-lib')['brings']
        assert_equal [], row(reply, 'site:deep-lib')['needs'].select { |n| n[5] == 'site:deep-lib' }

        assert_equal '3.0', row(reply, 'site:newer')['newer_elsewhere']
        assert_equal '2.0', row(reply, 'site:newer')['latest']

        desk = row(any, 'site:desk')
        assert_equal({ 'id' => 'site:desk', 'name' => 'Desk Pack', 'author' => '', 'source' => 'site',
                       'page' => false, 'summary' => 'Computers only.', 'tag' => 'Data', 'by_hand' => true,
                       'brings' => [], 'status' => 'other_platform', 'installed' => nil, 'place' => '',
                       'folder' => 'desk', 'on' => nil, 'latest' => '1.5', 'bytes' => 0, 'files' => 0,
                       'notes' => [], 'picture' => picture_of("#{site.base}/thumbs/desk.png"), 'spoiler' => false,
                       'picture_waits' => false, 'framework' => false, 'needs' => [], 'newer_elsewhere' => nil,
                       'search' => "Desk Pack\nComputers only." }, desk.reject { |k, _| %w[details upvotes vote rate].include?(k) })
        # Loose.rb has no website entry, and neither has the other-platform row's own mod: not compared.
        assert_equal [['Old Helper', 'Clash.', true, 'OldHelper']], desk['details']['conflicts']
        assert_equal [0, nil, 'NotDownloaded'], [desk['upvotes'], desk['vote'], desk['rate']]

        filters = reply['filters']
        assert_equal [['ui', 'Interface', 1, false], ['maps', 'Maps', 1, false]], filters['categories']
        assert_equal [['menu', 'menu', 1, false]], filters['keywords']
        assert_equal [OWN, OWN, %w[pc android any]], [filters['platform'], filters['own_platform'], filters['platforms']]
      end
    end
  end

  def test_collections_search_found_and_refusals
    in_game(load: false) do |game|
      with_game(game) do |_site, ctx|
        reply = game.value_of(ctx, 'mods.browse', { 'search' => 'begin', 'find' => 'Core Lib' })
        assert_equal [], reply['mods']
        assert_equal 7, reply['total']
        assert_equal ['site:tidy-ui'], reply['updates'].map { |r| r['id'] }
        assert_equal [true, 2], [reply['collections_kept'], reply['collections_total']]
        assert_equal 'site:core-lib', reply['found']
        starter = reply['collections'].first
        assert_equal 1, reply['collections'].size
        assert_equal %w[slug id name summary author page mods], starter.keys
        assert_equal ['starter', 'collection:starter', 'Starter', 'Begin here', 'Cat', true],
                     starter.values.first(6)
        assert_equal [
          { 'slug' => 'tidy-ui', 'id' => 'site:tidy-ui', 'name' => 'Tidy UI', 'version' => '1.1', 'available' => true,
            'other_platform' => false, 'by_hand' => false, 'status' => 'current', 'installed' => '1.0',
            'folder' => 'Tidy', 'on' => true },
          { 'slug' => 'core-lib', 'id' => 'site:core-lib', 'name' => 'Core Lib', 'version' => '2.0',
            'available' => true, 'other_platform' => false, 'by_hand' => false, 'status' => 'available',
            'installed' => nil, 'folder' => 'Core', 'on' => nil },
          { 'slug' => 'desk', 'id' => nil, 'name' => 'desk', 'version' => '1', 'available' => false,
            'other_platform' => true, 'by_hand' => true, 'status' => 'available', 'installed' => nil,
            'folder' => nil, 'on' => nil },
          { 'slug' => 'gone', 'id' => nil, 'name' => 'gone', 'version' => nil, 'available' => false,
            'other_platform' => false, 'by_hand' => false, 'status' => 'available', 'installed' => nil,
            'folder' => nil, 'on' => nil }
        ], starter['mods']

        found = ->(find) { game.value_of(ctx, 'mods.browse', { 'find' => find })['found'] }
        assert_equal ['site:desk', 'site:tidy-ui', nil], [found.call('desk pack'), found.call('Tidy'), found.call('nobody')]
        refute game.value_of(ctx, 'mods.browse', { 'find' => nil }).key?('found')

        picked = game.value_of(ctx, 'mods.browse', { 'picks' => { 'categories' => ['maps'], 'platform' => 'any' } })
        assert_equal ['site:tidy-ui'], picked['mods'].map { |r| r['id'] }
        assert_equal 2, picked['picks']
        assert_equal ['maps', 'Maps', 1, true], picked['filters']['categories'][1]
        assert_equal %w[site:core-lib site:tidy-ui],
                     game.value_of(ctx, 'mods.browse', { 'order' => 'downloads', 'search' => 'i' })['mods']
                         .map { |r| r['id'] }.first(2)

        [
          [[1], 'Expected a Hash, found an Array.'],
          [{ 'fetch' => 'yes' }, 'Expected true or false, found a String.'],
          [{ 'search' => 3 }, 'Expected a String, found an Integer.'],
          [{ 'picks' => [] }, 'Expected a Hash, found an Array.'],
          [{ 'picks' => { 'games' => 'english' } }, 'Expected an Array, found a String.'],
          [{ 'picks' => { 'keywords' => [nil] } }, 'Expected a String, found nil.'],
          [{ 'find' => 5 }, 'Expected a String, found an Integer.']
        ].each do |request, text|
          assert_equal error_envelope('bad_request', text), game.call(ctx, 'mods.browse', request).value
        end
      end
    end
  end

  def test_ratings_off_and_a_broken_list_keeps_the_cached_pictures
    in_game(load: false) do |game|
      with_game(game, install: "ratings=off\n") do |site, ctx|
        reply = browse_pictured(game, ctx)
        assert_equal %w[RatingsOff], reply['mods'].map { |r| r['rate'] }.uniq
        pictures = Dir[game.path('Patch/Quillwork/Cache/Thumbnails/*.png')]
        assert_equal 3, pictures.size

        # A list that no longer reads asks for no picture round: the cached pictures stay.
        put(game, 'Patch/Quillwork/Cache/site.json', '{"mods": [')
        broken = game.value_of(ctx, 'mods.browse')
        assert_equal [false, 0, [], false], [broken['site'], broken['total'], broken['mods'], broken['pictures']]
        sleep 0.2
        assert_equal pictures.sort, Dir[game.path('Patch/Quillwork/Cache/Thumbnails/*.png')].sort

        # A list that reads and shows fewer pictures prunes the others.
        put(game, 'Patch/Quillwork/Cache/site.json', list(site.base).sub("#{site.base}/thumbs/core.png", ''))
        browse_pictured(game, ctx)
        refute File.exist?(game.path(picture_of("#{site.base}/thumbs/core.png")))
        assert File.exist?(game.path(picture_of("#{site.base}/thumbs/tidy.png")))
      end
    end
  end
end
