# "mods.state", "mods.plan", "mods.set", "mods.check" and "mods.needs" over the mods in Patch and a
# website list seeded into the cache. The website counts as absent, so no round changes the cache.
require_relative 'harness'
require_relative 'mods_site'

class TestModsInstalled < Minitest::Test
  include QW::Scenarios

  def put(game, path, bytes = path)
    file = game.path("Patch/#{path}")
    FileUtils.mkdir_p(File.dirname(file))
    File.binwrite(file, bytes)
  end

  def ini(game) = File.binread(game.path('Patch/Quillwork/Mods.ini'))

  def opened(game, list: nil)
    if list
      FileUtils.mkdir_p(game.path('Patch/Quillwork/Cache'))
      File.binwrite(game.path('Patch/Quillwork/Cache/site.json'), QW::ModsSite.list_of(list))
    end
    ENV['HRG_MODS_SITE'] = 'none'
    game.load
    game.start
    game.open_context
  end

  def set(game, ctx, request) = game.value_of(ctx, 'mods.set', request)

  def test_mods_ini_follows_each_set_and_refusals_come_in_order
    in_game(load: false) do |game|
      %w[Alpha Beta Gamma Delta].each { |name| put(game, "#{name}/main.rb") }
      ctx = opened(game)
      state = game.value_of(ctx, 'mods.state')
      assert_equal %w[mods fetching site ini], state.keys
      assert_equal %w[Alpha Beta Delta Gamma], state['mods'].map { |m| m['name'] }
      assert_equal "Alpha=on Regular\nBeta=on Regular\nDelta=on Regular\nGamma=on Regular\n", ini(game)

      reply = set(game, ctx, { 'on' => { 'beta' => false, 'Gone' => true }, 'order' => %w[Gamma Alpha] })
      assert_equal [['Gone', 'This mod is no longer in the Patch folder.']], reply['refused']
      assert_equal true, reply['written']
      assert_equal "Gamma=on Regular\nBeta=off Regular\nDelta=on Regular\nAlpha=on Regular\n", ini(game)
      assert_equal [%w[Gamma Regular Patch ? ] + [[]], %w[Delta Regular Patch ?] + [[]], %w[Alpha Regular Patch ?] + [[]]],
                   game.value_of(ctx, 'mods.plan')['load']

      # A refused order keeps the "on" changes of its request.
      reply = set(game, ctx, { 'on' => { 'Beta' => true }, 'tag' => { 'Beta' => 'Data' }, 'order' => %w[Beta beta] })
      assert_equal [['Beta', "Tags come from the mod's author."], ['Beta', 'An order names a mod once.'],
                    ['beta', 'An order names a mod once.']], reply['refused']
      assert_equal "Gamma=on Regular\nBeta=on Regular\nDelta=on Regular\nAlpha=on Regular\n", ini(game)

      before = ini(game)
      answer = game.call(ctx, 'mods.set', { 'on' => { 'Alpha' => false, 'Beta' => 'off' } }).value
      assert_equal error_envelope('bad_request', 'Expected true or false, found a String.'), answer
      assert_equal before, ini(game)
    end
  end

  def test_no_file_is_made_while_nothing_is_installed_and_an_unreadable_one_is_left
    in_game(load: false) do |game|
      ctx = opened(game)
      assert_equal({ 'mods' => [], 'fetching' => game.value_of(ctx, 'mods.state')['fetching'], 'site' => false,
                     'ini' => true }.keys, game.value_of(ctx, 'mods.state').keys)
      refute File.exist?(game.path('Patch/Quillwork/Mods.ini'))

      put(game, 'Alpha/main.rb')
      FileUtils.mkdir_p(game.path('Patch/Quillwork/Mods.ini'))
      reply = set(game, ctx, { 'on' => { 'Alpha' => false } })
      assert_equal [false, false, true], [reply['ini'], reply['written'], reply['mods'][0]['on']]
      log = game.day_log(until_seen: 'did not keep the changes to the mods: Mods.ini cannot be read')
      assert_includes log, 'Mods.ini cannot be read, so every mod counts as on and nothing is written'
    end
  end

  CORE = { slug: 'core', name: 'Core Kit', tag: 'Title',
           versions: [{ version: '2.0', files: { 'Core/core.rb' => 'core 2' } },
                      { version: '1.0', files: { 'Core/core.rb' => 'core 1' } }] }.freeze
  TIDY = { slug: 'tidy', name: 'Tidy UI',
           versions: [{ version: '1.1', files: { 'Tidy/tidy.rb' => 'tidy 1.1' },
                        extra: { 'requires' => [{ 'slug' => 'core', 'minVersion' => '2.0' }],
                                 'loadAfter' => ['fight'], 'saveSafety' => 'add-only' } }] }.freeze
  FIGHT = { slug: 'fight', name: 'Fight Club',
            versions: [{ version: '3', files: { 'Fight/fight.rb' => 'fight 3' },
                         extra: { 'conflicts' => [{ 'slug' => 'tidy', 'note' => 'Both draw the menu.' }] } }] }.freeze
  MAPS = { slug: 'maps', name: 'Map Pack', tag: 'Data',
           versions: [{ version: '5', files: { 'Maps/maps.rb' => 'maps 5' } }] }.freeze

  def test_state_and_plan_show_groups_needs_hints_and_conflicts_of_website_mods
    in_game(load: false) do |game|
      put(game, 'Core/core.rb', 'core 1')
      put(game, 'Tidy/tidy.rb', 'tidy 1.1')
      put(game, 'Fight/fight.rb', 'fight 3')
      put(game, 'Loose/main.rb')
      ctx = opened(game, list: [CORE, TIDY, FIGHT, MAPS])
      state = game.value_of(ctx, 'mods.state')
      assert_equal true, state['site']
      rows = state['mods'].to_h { |m| [m['name'], m] }
      assert_equal %w[Core Fight Loose Tidy], state['mods'].map { |m| m['name'] }
      tidy = rows['Tidy']
      assert_equal 21, tidy.size
      assert_equal ['Tidy', 'Tidy UI', '', '', 'site', false, 'Patch', 'Regular', 'default', true, '1.1', '1.1', false,
                    'site:tidy'], tidy.values.first(14)
      assert_equal [['core', '2.0']], tidy['requires']
      assert_equal [['Core Kit', '2.0', 'version', '1.0', 'Core']], tidy['needs']
      assert_equal [['Fight Club', 'Both draw the menu.', true, 'Fight']], tidy['conflicts']
      assert_equal [['Tidy UI', 'Both draw the menu.', true, 'Tidy']], rows['Fight']['conflicts']
      assert_equal [['after', 'Fight Club', true]], tidy['hints']
      assert_equal 'add-only', tidy['save']
      assert_includes tidy['warnings'].map(&:first), 'version'
      assert_includes tidy['warnings'].map(&:first), 'conflict'
      assert_equal ['Tidy UI'], rows['Core']['needed_by']
      assert_equal ['Title', 'site', true], rows['Core'].values_at('tag', 'tag_from', 'update')
      loose = rows['Loose']
      assert_equal [nil, false, '', '', nil, nil, 'not-stated', 'default'],
                   loose.values_at('source', 'page', 'author', 'summary', 'latest', 'id', 'save', 'tag_from')

      plan = game.value_of(ctx, 'mods.plan')
      assert_equal %w[Core Fight Loose Tidy], plan['load'].map(&:first)
      assert_equal ['Tidy', 'Regular', 'Patch', '1.1', ['Core']], plan['load'].last
      assert_equal [%w[Fight conflict Tidy] + [''], ['Tidy', 'version', 'Core', '2.0'], %w[Tidy conflict Fight] + ['']],
                   plan['warnings']

      # Switched off, the needed mod leaves the needs of the plan's load entry.
      set(game, ctx, { 'on' => { 'Core' => false } })
      plan = game.value_of(ctx, 'mods.plan')
      assert_equal %w[Fight Loose Tidy], plan['load'].map(&:first)
      assert_equal [], plan['load'].last[4]
    end
  end

  def test_check_and_needs_compare_a_saves_and_a_places_mods
    in_game(load: false) do |game|
      put(game, 'Core/core.rb', 'core 1')
      put(game, 'Tidy/tidy.rb', 'tidy 1.1')
      ctx = opened(game, list: [CORE, TIDY, FIGHT, MAPS])
      assert_equal({ 'rows' => [] }, game.value_of(ctx, 'mods.check', { 'mods' => [['Tidy', '1.0', 'Regular']] }))
      rows = game.value_of(ctx, 'mods.check', { 'mods' => [['Tidy', '1.0', nil], ['tidy', '9'], ['Ghost', nil],
                                                           ['maps', '5', 'Data'], ['', '1']] })['rows']
      assert_equal [%w[unknown Ghost Ghost] + ['', '', ''], %w[by_hand maps] + ['Map Pack', '5', '5', 'site:maps'],
                    %w[version Tidy] + ['Tidy UI', '1.0', '1.1', 'Tidy']], rows.map(&:values)
      assert_equal %w[kind name title saved installed target], rows[0].keys

      needs = game.value_of(ctx, 'mods.needs', { 'mods' => [['Core', '2.0'], ['Tidy', '1.1', false], ['Fight', nil, 3],
                                                           ['Nobody', '1']] })['rows']
      assert_equal [['update', 'Core', 'Core Kit', '1.0', '2.0', 'site:core', 'Core'],
                    ['install', 'Fight', 'Fight Club', '', '3', 'site:fight', ''],
                    ['author', 'Nobody', 'Nobody', '', '1', '', '']], needs.map(&:values)
      assert_equal({ 'rows' => [] }, game.value_of(ctx, 'mods.needs', { 'mods' => [] }))
      assert_equal error_envelope('bad_request', 'Expected an Array, found a String.'),
                   game.call(ctx, 'mods.needs', { 'mods' => ['Core'] }).value
      log = game.day_log(until_seen: 'a place needs 0 mods, all on')
      assert_includes log, 'a save names mods that differ: Ghost (unknown), maps (by_hand), Tidy (version)'
      assert_includes log, 'a place needs mods that are not on: Core (update), Fight (install), Nobody (author)'
    end
  end

  def test_the_plan_keeps_site_tags_over_mods_ini_merges_new_mods_and_checks_the_library_version
    needs_library = { slug: 'needy', name: 'Needy',
                      versions: [{ version: '1', files: { 'Needy/needy.rb' => 'needy' },
                                   extra: { 'requires' => [{ 'slug' => 'quillwork', 'minVersion' => '99.0' }] } }] }
    in_game(load: false) do |game|
      put(game, 'Core/core.rb', 'core 1')
      put(game, 'Needy/needy.rb', 'needy')
      %w[Beta Alpha].each { |name| put(game, "#{name}/main.rb") }
      FileUtils.mkdir_p(game.path('Patch/Quillwork'))
      File.binwrite(game.path('Patch/Quillwork/Mods.ini'), "Core=on Data\nBeta=on Regular\nAlpha=off Regular\n")
      ctx = opened(game, list: [CORE, needs_library])
      rows = game.value_of(ctx, 'mods.state')['mods']
      core = rows.find { |m| m['name'] == 'Core' }
      assert_equal %w[Title site], core.values_at('tag', 'tag_from')
      # The stored order of the Regular group holds, and the new mod joins it.
      regular = rows.select { |m| m['tag'] == 'Regular' }.map { |m| [m['name'], m['on']] }
      assert_equal [['Beta', true], ['Alpha', false], ['Needy', true]], regular
      needy = rows.find { |m| m['name'] == 'Needy' }
      # A need of the library is held against this build's version, which is older.
      name, version, state, have, folder = needy['needs'].first
      assert_equal ['Quillwork', '99.0', 'version', ''], [name, version, state, folder]
      assert_match(/\A\d+\.\d+\.\d+\z/, have)
      assert_equal [['version', 'Quillwork', '99.0']], needy['warnings']
      assert_equal "Core=on Title\nBeta=on Regular\nAlpha=off Regular\nNeedy=on Regular\n", ini(game)
    end
  end
end
