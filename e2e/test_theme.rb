# Themes as the scripts and mods meet them through the exports: presets,
# colours and effects added and refused, the game window's colours, names,
# picks, resolved presets and button looks. Each table runs on a context of
# its own, so each starts from the built-in colours and "rainbow" only.
require_relative 'harness'

class TestTheme < Minitest::Test
  include QW::Scenarios

  TOPICS = %w[ui.theme.preset ui.theme.color ui.theme.names ui.theme.pick ui.theme.resolve
              ui.theme.look ui.theme.game].freeze
  BASIC = %w[red orange yellow green cyan blue purple magenta pink white black grey].freeze
  BASIC_VALUES = {
    'red' => [255, 0, 0, 255], 'orange' => [255, 165, 0, 255], 'yellow' => [255, 255, 0, 255],
    'green' => [0, 255, 0, 255], 'cyan' => [0, 255, 255, 255], 'blue' => [0, 0, 255, 255],
    'purple' => [128, 0, 255, 255], 'magenta' => [255, 0, 255, 255], 'pink' => [255, 128, 192, 255],
    'white' => [255, 255, 255, 255], 'black' => [0, 0, 0, 255], 'grey' => [128, 128, 128, 255]
  }.freeze
  WHITE = [255, 255, 255, 255].freeze
  BLACK = [0, 0, 0, 255].freeze

  # A game process of its own; the tables open their contexts with fresh_context.
  def with_game
    in_game do |game|
      @game = game
      yield game
    end
  end

  def fresh_context = @game.open_context

  # What a call answered: :none for no reply bytes, else the envelope.
  def answer(ctx, topic, request)
    reply = @game.call(ctx, topic, request)
    reply.empty? ? :none : reply.value
  end

  # Runs rows of [label, topic, request, expected answer] in order on one context.
  def check_rows(ctx, rows)
    rows.each do |label, topic, request, expected|
      assert_equal expected, answer(ctx, topic, request), label
    end
  end

  def added = :none
  def said(text) = ok_envelope(text)
  def bad(text) = error_envelope('bad_request', text)

  def preset(name, mod: 'Looks', **keys) = { 'name' => name, 'mod' => mod }.merge(keys.transform_keys(&:to_s))
  def color(name, mod: 'Quests', **keys) = { 'name' => name, 'mod' => mod }.merge(keys.transform_keys(&:to_s))

  def test_the_handshake_lists_the_theme_topics_before_the_ui_host
    with_game do |game|
      topics = game.open.value['value']['topics']
      at = topics.index('ui.theme.preset')
      assert_equal TOPICS, topics[at, 7]
      assert_operator topics.index('game_exe.large_address'), :<, at
      assert_equal 'ui.tick', topics[at + 7]
    end
  end

  def test_a_new_context_holds_the_built_in_names_only
    with_game do
      ctx = fresh_context
      assert_equal ok_envelope([[], BASIC + ['rainbow']]), answer(ctx, 'ui.theme.names', nil)
      assert_equal ok_envelope(['', 'No preset is added yet.']), answer(ctx, 'ui.theme.pick', nil)
      assert_equal ok_envelope(['dark', 'No preset is added yet.']), answer(ctx, 'ui.theme.pick', 'dark')
      assert_equal :none, answer(ctx, 'ui.theme.resolve', 'base')
      assert_equal :none, answer(ctx, 'ui.theme.look', ['base', 'filled', nil])

      # What one context adds, the next one does not see.
      assert_equal added, answer(ctx, 'ui.theme.preset', preset('base'))
      assert_equal added, answer(ctx, 'ui.theme.color', color('quest', value: [1, 2, 3]))
      names = answer(ctx, 'ui.theme.names', nil)['value']
      assert_equal [['base'], BASIC + %w[quest rainbow]], names
      assert_equal Encoding::UTF_8, names[1][0].encoding
      assert_equal ok_envelope([[], BASIC + ['rainbow']]), answer(fresh_context, 'ui.theme.names', nil)
    end
  end

  def test_presets_are_refused_with_a_sentence_for_the_mod_author
    with_game do
      check_rows(fresh_context, [
        ['blank name', 'ui.theme.preset', preset(" \t "), said('A preset needs a name.')],
        ['first from nothing', 'ui.theme.preset', preset('base', from: 'nope'),
         said('base starts from nope, which is no preset.')],
        ['first preset', 'ui.theme.preset', preset('base', palette: { 'text' => [230, 230, 230] }), added],
        ['second without from', 'ui.theme.preset', preset('night'),
         said('night needs from:, the preset it starts from, such as base.')],
        ['name taken in other letters', 'ui.theme.preset', preset(' BASE ', from: 'base', mod: 'Other'),
         said('A preset named base exists already, added by Looks.')],
        ['from misspelt', 'ui.theme.preset', preset('Night', from: 'bsae'),
         said('Night starts from bsae, which is no preset; did you mean base?')],
        ['from far off', 'ui.theme.preset', preset('Night', from: 'daylight'),
         said('Night starts from daylight, which is no preset.')],
        ['roles compare with letter case, suggestions without', 'ui.theme.preset',
         preset('Night', from: 'base', palette: { 'Back' => [0, 0, 0] }),
         said('Night sets Back, which is no palette role; did you mean back?')],
        ['no role near', 'ui.theme.preset', preset('Night', from: 'base', palette: { 'text' => '#000000', 'sky' => [0, 0, 0] }),
         said('Night sets sky, which is no palette role.')],
        ['typography misspelt', 'ui.theme.preset', preset('Night', from: 'base', typography: { 'body3' => 20 }),
         said('Night sets the size of body3, which is no typography name; did you mean body1?')],
        ['typography far off', 'ui.theme.preset', preset('Night', from: 'base', typography: { 'huge' => 40 }),
         said('Night sets the size of huge, which is no typography name.')],
        ['from found ignoring case and blanks', 'ui.theme.preset', preset('Night', from: ' BASE'), added],
        ['names after refusals', 'ui.theme.names', nil, ok_envelope([%w[base Night], BASIC + ['rainbow']])]
      ])
    end
  end

  def test_colours_and_effects_are_refused_with_a_sentence_for_the_mod_author
    with_game do
      ctx = fresh_context
      assert_equal added, answer(ctx, 'ui.theme.preset', preset('base'))
      assert_equal added, answer(ctx, 'ui.theme.preset', preset('night', from: 'base'))
      check_rows(ctx, [
        ['built-in name', 'ui.theme.color', color('red', mod: 'My Mod', value: [1, 2, 3]),
         said('The color name red is added already, by Quillwork; prefix rare names with your mod, such as my_mod_red.')],
        ['built-in effect name', 'ui.theme.color', color('rainbow', mod: 'Quest Pack 2!', value: 'red'),
         said('The color name rainbow is added already, by Quillwork; prefix rare names with your mod, such as quest_pack_2_rainbow.')],
        ['capital letter', 'ui.theme.color', color('Quest', value: 'red'),
         said('A color name is a word of small letters, digits and underscores, such as quest, not Quest.')],
        ['blank in name', 'ui.theme.color', color('my quest', value: 'red'),
         said('A color name is a word of small letters, digits and underscores, such as quest, not my quest.')],
        ['empty name', 'ui.theme.color', color('', value: 'red'),
         said('A color name is a word of small letters, digits and underscores, such as quest, not .')],
        ['accented letter', 'ui.theme.color', color("caf\u00e9", value: 'red'),
         said("A color name is a word of small letters, digits and underscores, such as quest, not caf\u00e9.")],
        ['role', 'ui.theme.color', color('primary', value: 'red'),
         said('primary is a palette role; a preset sets it with palette:.')],
        ['names an effect', 'ui.theme.color', color('quest', value: 'rainbow'),
         said('The color quest names rainbow, which moves itself; name a plain color.')],
        ['names nothing, a role near', 'ui.theme.color', color('quest', value: 'bakc'),
         said('The color quest names bakc, which is no color name; did you mean back?')],
        ['names nothing, a colour near', 'ui.theme.color', color('quest', value: 'GREN'),
         said('The color quest names GREN, which is no color name; did you mean green?')],
        ['names nothing near', 'ui.theme.color', color('quest', value: 'warn'),
         said('The color quest names warn, which is no color name.')],
        ['per-preset key no preset', 'ui.theme.color', color('quest', value: 'gold', presets: { 'nigth' => [1, 2, 3] }),
         said('The color quest names the preset nigth, which is no preset; did you mean night?')],
        ['accepted', 'ui.theme.color', color('quest', value: 'gold', presets: { ' NIGHT ' => [1, 2, 3] }), added],
        ['taken by a mod', 'ui.theme.color', color('quest', mod: 'Other Mod', value: 'red'),
         said('The color name quest is added already, by Quests; prefix rare names with your mod, such as other_mod_quest.')],
        ['names a mod colour', 'ui.theme.color', color('quest_dim', value: 'quest'), added],
        ['effect without stops', 'ui.theme.color', color('glow', moves: []),
         said('The color glow moves through no color.')],
        ['effect through an effect', 'ui.theme.color', color('glow', moves: %w[red rainbow]),
         said('The color glow names rainbow, which moves itself; name a plain color.')],
        ['effect through nothing', 'ui.theme.color', color('glow', moves: ['red', 'magnta']),
         said('The color glow names magnta, which is no color name; did you mean magenta?')],
        ['effect name taken by a colour', 'ui.theme.color', color('quest', moves: ['red']),
         said('The color name quest is added already, by Quests; prefix rare names with your mod, such as quests_quest.')],
        ['effect of three stop forms', 'ui.theme.color', color('glow', moves: ['red', '#00ff00', [0, 0, 255]]), added],
        ['colour name taken by an effect', 'ui.theme.color', color('glow', mod: 'Fx', value: 'red'),
         said('The color name glow is added already, by Quests; prefix rare names with your mod, such as fx_glow.')],
        ['names', 'ui.theme.names', nil, ok_envelope([%w[base night], BASIC + %w[quest quest_dim rainbow glow]])]
      ])
    end
  end

  def test_colour_values_that_are_no_colour_are_answered_with_the_stop_refusals
    stop = ->(value) { said("The color quest is given #{value}, which is no color; give \"#RRGGBB\", [r, g, b] or a color name.") }
    with_game do
      ctx = fresh_context
      assert_equal added, answer(ctx, 'ui.theme.preset', preset('night'))
      check_rows(ctx, [
        ['no value', 'ui.theme.color', color('quest'), stop.('nil')],
        ['no value and no mod', 'ui.theme.color', { 'name' => 'quest' }, stop.('nil')],
        ['an Integer', 'ui.theme.color', color('quest', value: 5), stop.('5')],
        ['an empty String', 'ui.theme.color', color('quest', value: ''), stop.('""')],
        ['short hex', 'ui.theme.color', color('quest', value: '#12345'), stop.('"#12345"')],
        ['two parts', 'ui.theme.color', color('quest', value: [1, 2]), stop.('[1, 2]')],
        ['a part out of range', 'ui.theme.color', color('quest', value: [300, 0, 0]), stop.('[300, 0, 0]')],
        ['true', 'ui.theme.color', color('quest', value: true), stop.('true')],
        ['a stop of an effect', 'ui.theme.color', color('quest', moves: ['red', 7, 'nothing']), stop.('7')],
        ['a bad stop before a missing mod', 'ui.theme.color', { 'name' => 'quest', 'moves' => [nil] }, stop.('nil')],
        ['a name per preset', 'ui.theme.color', color('quest', value: 'gold', presets: { 'night' => 'gold' }),
         said('The color quest is given "gold" in night, which is no color; give "#RRGGBB" or [r, g, b].')],
        ['a bad colour per preset before a missing mod', 'ui.theme.color',
         { 'name' => 'quest', 'value' => 'gold', 'presets' => { 'elsewhere' => [1, 2] } },
         said('The color quest is given [1, 2] in elsewhere, which is no color; give "#RRGGBB" or [r, g, b].')],
        ['the game window', 'ui.theme.game', { 'title' => [1, 2, 3], 'back' => 'red' },
         said('The game\'s window gives back "red", which is no color.')],
        ['the game window, a number', 'ui.theme.game', { 'rim' => 5 }, said("The game's window gives rim 5, which is no color.")],
        ['a game surface misspelt', 'ui.theme.game', { 'title' => [1, 2, 3], 'tilte' => [1, 2, 3] },
         said("The game's window gives tilte, which is no surface; did you mean title?")],
        ['a game key far off', 'ui.theme.game', { 'bogus' => [1, 2, 3] }, said("The game's window gives bogus, which is no surface.")],
        ['a role that is no surface', 'ui.theme.game', { 'primary' => [1, 2, 3] },
         said("The game's window gives primary, which is no surface.")],
        ['nothing was added', 'ui.theme.names', nil, ok_envelope([['night'], BASIC + ['rainbow']])]
      ])
    end
  end

  def test_malformed_requests_fail_as_bad_request_or_internal
    internal = ->(reply) { reply.is_a?(Hash) && reply['ok'] == false && reply['error'] == 'internal' }
    with_game do
      ctx = fresh_context
      assert_equal added, answer(ctx, 'ui.theme.preset', preset('base'))
      check_rows(ctx, [
        ['preset not a Hash', 'ui.theme.preset', 'base', bad('Expected a Hash, found a String.')],
        ['preset without name', 'ui.theme.preset', { 'mod' => 'Looks' }, bad('Expected a String, found nil.')],
        ['preset without mod', 'ui.theme.preset', { 'name' => 'night', 'from' => 'base' }, bad('Expected a String, found nil.')],
        ['palette colour name', 'ui.theme.preset', preset('night', from: 'base', palette: { 'back' => 'red' }),
         bad('night gives back "red", which is no color.')],
        ['palette colour short', 'ui.theme.preset', preset('night', from: 'base', palette: { 'back' => [1, 2] }),
         bad('night gives back [1, 2], which is no color.')],
        ['palette part no Integer', 'ui.theme.preset', preset('night', from: 'base', palette: { 'back' => [1, 2, '3'] }),
         bad('Expected an Integer, found a String.')],
        ['palette part too big', 'ui.theme.preset', preset('night', from: 'base', palette: { 'back' => [1, 2, 2**40] }),
         bad('The Integer 1099511627776 does not fit 32 bits.')],
        ['typography size', 'ui.theme.preset', preset('night', from: 'base', typography: { 'h6' => '20' }),
         bad('Expected an Integer, found a String.')],
        ['from no text', 'ui.theme.preset', preset('night', from: 5), bad('Expected a String, found an Integer.')],
        ['game no flag', 'ui.theme.preset', preset('night', from: 'base', game: 1), bad('Expected true or false, found an Integer.')],
        ['spacing no Integer', 'ui.theme.preset', preset('night', from: 'base', spacing: '4'), bad('Expected an Integer, found a String.')],
        ['rows element', 'ui.theme.preset', preset('night', from: 'base', rows: ['30', 22]), bad('Expected an Integer, found a String.')],
        ['elevation element', 'ui.theme.preset', preset('night', from: 'base', elevation: [1, nil]), bad('Expected an Integer, found nil.')],
        ['colour not a Hash', 'ui.theme.color', nil, bad('Expected a Hash, found nil.')],
        ['colour name missing', 'ui.theme.color', { 'value' => 'red' }, bad('Expected a String, found nil.')],
        ['colour mod missing', 'ui.theme.color', { 'name' => 'quest', 'value' => 'red' }, bad('Expected a String, found nil.')],
        ['colour part no Integer', 'ui.theme.color', color('quest', value: [1, 'x', 3]), bad('Expected an Integer, found a String.')],
        ['per-preset key no text', 'ui.theme.color', color('quest', value: 'red', presets: { 5 => [1, 2, 3] }),
         bad('Expected a String, found an Integer.')],
        ['pick no text', 'ui.theme.pick', 5, bad('Expected a String, found an Integer.')],
        ['resolve nil', 'ui.theme.resolve', nil, bad('Expected a String, found nil.')],
        ['look not an Array', 'ui.theme.look', 'base', bad('Expected an Array, found a String.')],
        ['look preset nil', 'ui.theme.look', [nil, 'filled', nil], bad('Expected a String, found nil.')],
        ['look variant nil', 'ui.theme.look', ['base', nil, nil], bad('Expected a String, found nil.')],
        ['look colour number', 'ui.theme.look', ['base', 'filled', 5], bad('Expected a String, found an Integer.')],
        ['look text colour number', 'ui.theme.look', ['base', 'filled', nil, 5], bad('Expected a String, found an Integer.')],
        ['look colour part', 'ui.theme.look', ['base', 'filled', [1, 2, 'x']], bad('Expected an Integer, found a String.')],
        ['game not a Hash', 'ui.theme.game', [], bad('Expected a Hash, found an Array.')],
        ['game key no text', 'ui.theme.game', { 1 => [1, 2, 3] }, bad('Expected a String, found an Integer.')]
      ])

      [['rows of one', 'ui.theme.preset', preset('night', from: 'base', rows: [30])],
       ['motion of none', 'ui.theme.preset', preset('night', from: 'base', motion: [])],
       ['look of two', 'ui.theme.look', ['base', 'filled']],
       ['two per-preset keys for one preset', 'ui.theme.color',
        color('quest', value: 'red', presets: { 'base' => [1, 2, 3], ' BASE' => [4, 5, 6] })]].each do |label, topic, request|
        assert internal.(answer(ctx, topic, request)), label
      end
      # Nothing was added by any of them.
      assert_equal ok_envelope([['base'], BASIC + ['rainbow']]), answer(ctx, 'ui.theme.names', nil)
      assert_equal added, answer(ctx, 'ui.theme.color', color('quest', value: 'red', presets: { 'base' => [1, 2, 3] }))
      assert_equal added, answer(ctx, 'ui.theme.preset', preset('night', from: 'base', rows: [30, 22, 99]))
      assert_equal [30, 22], answer(ctx, 'ui.theme.resolve', 'night')['value']['rows']
    end
  end

  def resolved(ctx, name) = answer(ctx, 'ui.theme.resolve', name)['value']

  def test_a_preset_resolves_with_its_chain_derived_roles_and_defaults
    text = [230, 230, 230, 255]
    heading = [48, 80, 160, 255]
    with_game do
      ctx = fresh_context
      assert_equal added, answer(ctx, 'ui.theme.preset',
                                 preset('base', palette: { 'text' => [230, 230, 230], 'heading' => '#3050a0' },
                                                typography: { 'body1' => 20, 'h6' => 30, 'caption' => 12 },
                                                spacing: 6, rows: [30, 22, 99], elevation: [1, 2, 3]))
      base = resolved(ctx, 'base')
      assert_equal({ 'name' => 'base', 'game' => false,
                     'palette' => { 'text' => text, 'heading' => heading, 'primary' => heading, 'info' => heading,
                                    'system' => heading, 'default' => text },
                     'colors' => BASIC_VALUES,
                     'typography' => { 'h6' => 30, 'body1' => 20, 'caption' => 12 },
                     'spacing' => 6, 'rows' => [30, 22], 'motion' => [12, 8], 'elevation' => [1, 2, 3] }, base)
      assert_equal BASIC_VALUES.keys, base['colors'].keys
      assert_equal %w[name game palette colors typography spacing rows motion elevation], base.keys

      # The nearest preset that sets a figure gives it; an empty elevation hides those behind it.
      assert_equal added, answer(ctx, 'ui.theme.preset',
                                 preset('dense', from: 'base', palette: { 'text' => [10, 10, 10], 'primary' => [1, 1, 1] },
                                                 typography: { 'body1' => 18 }, motion: [5, 3], elevation: []))
      dense = resolved(ctx, ' DENSE ')
      assert_equal 'dense', dense['name']
      assert_equal({ 'primary' => [1, 1, 1, 255], 'text' => [10, 10, 10, 255], 'heading' => heading,
                     'info' => heading, 'system' => heading, 'default' => [10, 10, 10, 255] }, dense['palette'])
      assert_equal %w[primary text heading info system default], dense['palette'].keys
      assert_equal({ 'h6' => 30, 'body1' => 18, 'caption' => 12 }, dense['typography'])
      assert_equal [6, [30, 22], [5, 3], []], dense.values_at('spacing', 'rows', 'motion', 'elevation')
      assert_equal :none, answer(ctx, 'ui.theme.resolve', 'nope')

      # With nothing set, the defaults.
      other = fresh_context
      assert_equal added, answer(other, 'ui.theme.preset', preset('plain'))
      assert_equal({ 'name' => 'plain', 'game' => false, 'palette' => {}, 'colors' => BASIC_VALUES, 'typography' => {},
                     'spacing' => 4, 'rows' => [24, 20], 'motion' => [12, 8], 'elevation' => [] },
                   resolved(other, 'plain'))
    end
  end

  def test_a_game_preset_leaves_the_surfaces_to_the_game_window
    back = [10, 10, 10, 255]
    head = [20, 30, 40, 255]
    gold = [200, 170, 0, 255]
    plate = [50, 50, 50, 255]
    game_heading = [1, 2, 3, 255]
    game_back = [4, 5, 6, 255]
    with_game do
      ctx = fresh_context
      [preset('base', palette: { 'back' => back, 'heading' => head, 'gold' => gold }),
       preset('game', from: 'base', game: true),
       preset('night', from: 'game', palette: { 'plate' => plate }),
       preset('late', from: 'night', palette: { 'heading' => [7, 7, 7] })].each do |request|
        assert_equal added, answer(ctx, 'ui.theme.preset', request), request['name']
      end
      assert_equal added, answer(ctx, 'ui.theme.color', color('quest', value: 'gold', presets: { 'night' => [1, 2, 3] }))
      assert_equal added, answer(ctx, 'ui.theme.color', color('sky', value: 'primary'))

      # Without window colours the game-given roles beyond the game preset are simply absent.
      night = resolved(ctx, 'night')
      assert_equal true, night['game']
      assert_equal({ 'gold' => gold, 'plate' => plate, 'secondary' => gold }, night['palette'])
      assert_equal [1, 2, 3, 255], night['colors']['quest']
      refute night['colors'].key?('sky')

      assert_equal added, answer(ctx, 'ui.theme.game', { 'heading' => game_heading, 'back' => '#040506' })
      night = resolved(ctx, 'night')
      assert_equal({ 'gold' => gold, 'plate' => plate, 'primary' => game_heading, 'info' => game_heading,
                     'system' => game_heading, 'secondary' => gold }, night['palette'])
      assert_equal %w[gold plate primary info system secondary], night['palette'].keys
      assert_equal game_heading, night['colors']['sky']
      assert_equal [1, 2, 3, 255], resolved(ctx, 'late')['colors']['quest']  # the per-preset value reaches on
      assert_equal gold, resolved(ctx, 'game')['colors']['quest']
      # A nearer preset still sets a surface, and the window's colour of it stays out.
      late = resolved(ctx, 'late')
      assert_equal [7, 7, 7, 255], late['palette']['heading']
      assert_equal [7, 7, 7, 255], late['palette']['primary']
      refute late['palette'].key?('back')
      # A chain without a game preset ignores the window's colours.
      base = resolved(ctx, 'base')
      assert_equal false, base['game']
      assert_equal({ 'gold' => gold, 'back' => back, 'heading' => head, 'primary' => head, 'info' => head,
                     'system' => head, 'secondary' => gold }, base['palette'])
      assert_equal %w[gold back heading primary info system secondary], base['palette'].keys

      # A refused set keeps the previous one; an empty set clears it.
      assert_equal said("The game's window gives bogus, which is no surface."),
                   answer(ctx, 'ui.theme.game', { 'title' => [9, 9, 9], 'bogus' => [9, 9, 9] })
      assert_equal game_heading, resolved(ctx, 'night')['palette']['primary']
      assert_equal added, answer(ctx, 'ui.theme.game', { 'back' => game_back })
      refute resolved(ctx, 'night')['palette'].key?('primary')
      assert_equal added, answer(ctx, 'ui.theme.game', {})
      assert_equal({ 'gold' => gold, 'plate' => plate, 'secondary' => gold }, resolved(ctx, 'night')['palette'])

      # A preset whose chain has no gold gives the colour naming gold no value at all.
      other = fresh_context
      assert_equal added, answer(other, 'ui.theme.preset', preset('bare'))
      assert_equal added, answer(other, 'ui.theme.color', color('quest', value: 'gold'))
      refute resolved(other, 'bare')['colors'].key?('quest')
    end
  end

  def test_a_colour_per_preset_and_picks
    with_game do
      ctx = fresh_context
      assert_equal added, answer(ctx, 'ui.theme.preset', preset('base', palette: { 'gold' => [200, 170, 0] }))
      assert_equal added, answer(ctx, 'ui.theme.preset', preset('night', from: 'base'))
      assert_equal added, answer(ctx, 'ui.theme.color', color('quest', value: 'gold', presets: { 'night' => '#102030' }))
      assert_equal [16, 32, 48, 255], resolved(ctx, 'night')['colors']['quest']
      assert_equal [200, 170, 0, 255], resolved(ctx, 'base')['colors']['quest']
      assert_equal (BASIC + ['quest']), resolved(ctx, 'base')['colors'].keys

      check_rows(ctx, [
        ['pick nothing', 'ui.theme.pick', nil, ok_envelope(['base', nil])],
        ['pick in other letters', 'ui.theme.pick', ' NIGHT', ok_envelope(['night', nil])],
        ['pick nothing there', 'ui.theme.pick', 'nope', ok_envelope(['base', 'nope is no preset now, so the look is base.'])]
      ])
    end
  end

  def look(ctx, *request) = answer(ctx, 'ui.theme.look', request)['value']

  def paints(fill, edge, text, lit, focus = 'title') = { 'fill' => fill, 'edge' => edge, 'text' => text, 'lit' => lit, 'focus' => focus }

  def test_button_looks_paint_roles_colours_and_effects
    with_game do
      ctx = fresh_context
      assert_equal added, answer(ctx, 'ui.theme.preset',
                                 preset('base', palette: { 'primary' => [200, 30, 30], 'text' => [230, 230, 230],
                                                           'plate' => [25, 25, 25], 'error' => [176, 0, 32],
                                                           'edge' => [90, 90, 90] }))
      assert_equal added, answer(ctx, 'ui.theme.preset', preset('soft', from: 'base', palette: { 'text_dark' => [40, 40, 40] }))
      assert_equal added, answer(ctx, 'ui.theme.color', color('quest', value: [0, 0, 255]))
      assert_equal added, answer(ctx, 'ui.theme.color', color('glow', moves: ['red', '#00ff00', [0, 0, 255]]))
      assert_equal added, answer(ctx, 'ui.theme.color', color('pulse', moves: ['warning', [0, 0, 0]]))

      [[['base', 'filled', nil], paints([200, 30, 30, 255], nil, WHITE, [203, 41, 41, 255])],
       [['base', 'filled', 'plate'], paints('plate', nil, WHITE, [36, 36, 36, 255])],
       [['base', 'filled', 'well'], paints('well', nil, 'text', 'picked')],
       [['base', 'filled', 'tertiary'], paints([90, 90, 90, 255], nil, WHITE, [98, 98, 98, 255])],
       [['BASE', 'filled', 'quest'], paints([0, 0, 255, 255], nil, WHITE, [13, 13, 255, 255])],
       [['base', 'filled', [255, 0, 0]], paints([255, 0, 0, 255], nil, BLACK, [255, 13, 13, 255])],
       [['base', 'filled', [255, 0, 0, 128]], paints([255, 0, 0, 128], nil, BLACK, [255, 13, 13, 128])],
       [['base', 'filled', [300, 0, 0]], paints(nil, nil, 'text', 'picked')],
       [['base', 'filled', '#ff0000'], paints(nil, nil, 'text', 'picked')],
       [['base', 'filled', 'nothing'], paints(nil, nil, 'text', 'picked')],
       [['base', 'filled', 'rainbow'], paints('rainbow', nil, BLACK, { 'name' => 'rainbow', 'lift' => 5 })],
       [['base', 'filled', 'glow'], paints('glow', nil, BLACK, { 'name' => 'glow', 'lift' => 5 })],
       [['base', 'filled', 'pulse'], paints('pulse', nil, WHITE, { 'name' => 'pulse', 'lift' => 5 })],
       [['base', 'outlined', 'rainbow'], paints(nil, 'rainbow', 'rainbow', 'picked')],
       [['base', 'text', 'rainbow'], paints(nil, nil, 'rainbow', 'picked')],
       [['base', 'outlined', nil], paints(nil, 'edge', 'text', 'picked')],
       [['base', 'outlined', 'red'], paints(nil, [255, 0, 0, 255], [255, 0, 0, 255], 'picked')],
       [['base', 'outlined', 'plate'], paints(nil, 'plate', 'plate', 'picked')],
       [['base', 'outlined', 'nothing'], paints(nil, 'edge', 'text', 'picked')],
       [['base', 'text', nil], paints(nil, nil, 'text', 'picked')],
       [['base', 'text', 'red'], paints(nil, nil, [255, 0, 0, 255], 'picked')],
       [['base', 'Filled', 'red'], paints(nil, nil, [255, 0, 0, 255], 'picked')],
       [['base', 'anything', 'warning'], paints(nil, nil, 'warning', 'picked')],
       [['base', 'filled', nil, 'error'], paints([200, 30, 30, 255], nil, [176, 0, 32, 255], [203, 41, 41, 255])],
       [['base', 'filled', nil, 'warning'], paints([200, 30, 30, 255], nil, 'warning', [203, 41, 41, 255])],
       [['base', 'filled', nil, 'nothing'], paints([200, 30, 30, 255], nil, WHITE, [203, 41, 41, 255])],
       [['base', 'filled', nil, [1, 2, 3]], paints([200, 30, 30, 255], nil, [1, 2, 3, 255], [203, 41, 41, 255])],
       [['base', 'outlined', 'red', 'rainbow'], paints(nil, [255, 0, 0, 255], 'rainbow', 'picked')],
       [['soft', 'filled', [255, 255, 0]], paints([255, 255, 0, 255], nil, [40, 40, 40, 255], [255, 255, 13, 255])],
       [['soft', 'filled', [0, 0, 128]], paints([0, 0, 128, 255], nil, WHITE, [13, 13, 134, 255])]].each do |request, expected|
        assert_equal expected, look(ctx, *request), request.inspect
      end
      assert_equal :none, answer(ctx, 'ui.theme.look', ['nope', 'filled', 'red', 'error'])
    end
  end
end
