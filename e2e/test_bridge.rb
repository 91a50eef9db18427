# The bridge as the scripts meet it: the handshake and its refusals, unknown
# topics and contexts, parked replies, batches and drains.
require_relative 'harness'

class TestBridge < Minitest::Test
  include QW::Scenarios

  def test_handshake_names_the_bridge_the_build_the_context_and_the_topics_in_order
    in_game do |game|
      reply = game.open
      assert_equal reply.bytes.bytesize, reply.result
      value = reply.value['value']
      assert_equal true, reply.value['ok']
      assert_equal %w[bridge build context topics], value.keys
      assert_equal 1, value['bridge']
      assert_match(/\A\d+\.\d+\.\d+/, value['build'])
      assert_equal 1, value['context']
      assert_equal %w[batch log.write log.flush ini.read ini.write clipboard.get clipboard.set text.match text.find
                      window.keep_running memory.read memory.check game_exe.large_address
                      mods.state mods.plan mods.set mods.check mods.needs mods.browse mods.updates mods.require
                      ui.theme.preset ui.theme.color ui.theme.names ui.theme.pick ui.theme.resolve ui.theme.look
                      ui.theme.game ui.tick options.groups keys.names keys.bindable keys.judge keys.leave_field
                      ui.layout.register ui.layout.rect ui.layout.reset ui.glyphs
                      ui.text.cut ui.text.wrap ui.text.spans ui.text.log ui.text.runs
                      ui.edit.open ui.edit.close ui.edit.set ui.edit.view ui.edit.type
                      ui.tree.layout ui.tree.reset
                      ui.wheel.define ui.wheel.close ui.wheel.places
                      ui.marker.place ui.marker.arrow ui.picture.scale
                      notices.toast notices.stack notices.drop notices.drop_group notices.clock], value['topics']
      assert_equal Encoding::UTF_8, value['topics'].first.encoding
      count = value['topics'].size
      assert_includes game.day_log(until_seen: /opened context/), "Bridge 1 opened context 1 with #{count} topics."
    end
  end

  def test_a_second_handshake_closes_the_first_context_which_is_then_unknown
    in_game do |game|
      assert_equal 1, game.open_context
      assert_equal 2, game.open_context
      2.times do
        assert_equal error_envelope('bad_request', 'There is no bridge context 1.'),
                     game.call(1, 'ini.read', ['a.ini']).value
      end
      assert_equal ok_envelope({}), game.call(2, 'ini.read', ['a.ini']).value
      log = game.day_log(until_seen: 'Bridge context 1 is not open.')
      assert_includes log, 'Bridge closed context 1.'
      assert_equal 1, log.count('Bridge context 1 is not open.')
    end
  end

  def test_an_unknown_context_is_logged_once_a_counting_period
    in_game do |game|
      live = game.open_context
      game.drain(live, 0)
      2.times { game.call(7, 'ini.read', ['a.ini']) }
      game.drain(live, 35_999)
      game.call(7, 'ini.read', ['a.ini'])
      game.drain(live, 36_000)
      game.call(live, 'log.write', ['00:00:00', 'a new period'])
      2.times { game.call(7, 'ini.read', ['a.ini']) }
      game.call(live, 'log.flush', nil)
      log = game.day_log
      assert_equal 2, log.count('Bridge context 7 is not open.')
    end
  end

  def test_a_version_other_than_1_is_refused_and_the_open_context_stays
    in_game do |game|
      assert_equal 1, game.open_context
      text = 'The scripts speak bridge version 2, the core version 1.'
      assert_equal error_envelope('bad_request', text), game.open(2).value
      assert_includes game.day_log(until_seen: /refused/), "Bridge handshake refused: #{text}"
      assert_equal ok_envelope({}), game.call(1, 'ini.read', ['a.ini']).value
    end
  end

  def test_a_handshake_too_big_for_the_buffer_is_parked_and_taken_by_the_next_open
    in_game do |game|
      parked = game.open(1, size: 16)
      assert parked.parked?
      again = game.open(7, size: 16)
      assert_equal parked.result, again.result
      whole = game.open(7)
      assert_equal(-parked.result, whole.result)
      assert_equal 1, whole.value['value']['context']
      assert_equal 2, game.open_context
    end
  end

  def test_calls_before_any_handshake_to_unknown_topics_and_with_unreadable_requests
    in_game do |game|
      assert_equal error_envelope('bad_request', 'There is no bridge context 1.'),
                   game.call(1, 'ini.read', ['a.ini']).value
      # That answer is never parked: it is written when it fits, else nothing.
      assert game.call(1, 'ini.read', ['a.ini'], size: 8).empty?
      assert game.reply(1).empty?
      ctx = game.open_context
      assert_equal error_envelope('unknown_topic', 'There is no topic nope.'), game.call(ctx, 'nope', [1]).value
      symbol = "\x04\x08:\x06a".b
      assert_equal error_envelope('bad_request', 'The Symbol :a cannot cross the bridge.'),
                   game.call(ctx, 'ini.read', raw: symbol).value
      assert_equal error_envelope('unknown_topic', 'There is no topic nope.'),
                   game.call(ctx, 'nope', raw: symbol).value
      assert_equal error_envelope('bad_request', 'Expected an Array, found nil.'),
                   game.call(ctx, 'ini.read', raw: nil).value
      log = game.day_log(until_seen: /ini\.read answered bad_request/)
      assert_includes log, 'Bridge topic nope answered unknown_topic: There is no topic nope.'
      assert_equal 1, log.count('Bridge topic nope answered unknown_topic: There is no topic nope.')
    end
  end

  def test_a_reply_too_big_is_parked_for_qw_reply_and_dropped_by_the_next_call
    in_game do |game|
      ctx = game.open_context
      game.value_of(ctx, 'ini.write', ['big.ini', { 'key' => 'v' * 100 }])
      parked = game.call(ctx, 'ini.read', ['big.ini'], size: 16)
      assert parked.parked?
      assert_equal parked.result, game.reply(ctx, size: 16).result
      taken = game.reply(ctx)
      assert_equal(-parked.result, taken.result)
      assert_equal ok_envelope({ 'key' => 'v' * 100 }), taken.value
      assert game.reply(ctx).empty?

      parked = game.call(ctx, 'ini.read', ['big.ini'], size: 0)
      assert parked.parked?
      assert_equal ok_envelope({}), game.call(ctx, 'ini.read', ['none.ini']).value
      assert game.reply(ctx).empty?
      assert_includes game.day_log(until_seen: /never taken/),
                      "Bridge topic ini.read: its parked reply of #{-parked.result} bytes was never taken."
    end
  end

  def test_batch_runs_every_entry_and_names_the_failed_ones
    in_game do |game|
      ctx = game.open_context
      batch = [['ini.write', ['b.ini', { 'a' => '1' }]], ['nope', nil], ['ini.read', []],
               ['log.write', ['12:00:00', 'from a batch']]]
      assert_equal ok_envelope([{ 'topic' => 'nope', 'error' => 'unknown_topic', 'text' => 'There is no topic nope.' },
                                { 'topic' => 'ini.read', 'error' => 'bad_request', 'text' => 'A read is [path].' }]),
                   game.call(ctx, 'batch', batch).value
      assert_equal "a=1\n", File.binread(game.path('b.ini'))
      assert_includes game.day_log(until_seen: /from a batch/), '[script] from a batch'

      assert game.call(ctx, 'batch', [['ini.read', ['b.ini']]]).empty?
      refusals = {
        [['ini.read']] => 'Batch entry 0 is no [topic, payload] pair.',
        [['ini.read', ['b.ini']], ['batch', []]] => 'A batch cannot hold a batch.',
        [['ini.read', ['b.ini']], 5] => 'Expected an Array, found an Integer.',
        'x' => 'Expected an Array, found a String.'
      }
      refusals.each do |request, text|
        assert_equal error_envelope('bad_request', text), game.call(ctx, 'batch', request).value, request.inspect
      end
      # Nothing of a refused batch runs.
      game.call(ctx, 'batch', [['ini.write', ['c.ini', { 'a' => '1' }]], ['x']])
      refute File.exist?(game.path('c.ini'))
    end
  end

  def test_a_drain_without_events_answers_nothing
    in_game do |game|
      ctx = game.open_context
      assert game.drain(ctx, 1).empty?
      assert game.drain(ctx, 2, size: 0).empty?
      assert game.drain(99, 3).empty?
      assert_includes game.day_log(until_seen: /99/), 'Bridge context 99 is not open.'
    end
  end

  def test_a_drain_too_big_for_the_buffer_is_parked_and_taken_whole_by_the_next_drain
    in_game do |game|
      hello = game.open.value['value']
      ctx = hello['context']
      device = { 'mouse' => [10, 20, 640, 480], 'keys' => [], 'wheel' => 1 }
      tick = { 'buttons' => 0, 'extra_buttons' => 0, 'input' => { 'device' => device } }
      assert game.call(ctx, 'ui.tick', tick).empty?
      parked = game.drain(ctx, 1, size: 8)
      assert parked.parked?
      assert_equal parked.result, game.drain(ctx, 2, size: 8).result
      whole = game.drain(ctx, 3)
      assert_equal(-parked.result, whole.result)
      assert_equal ['ui.input'], whole.value.map(&:first)
      assert_equal 1, whole.value.first.last['wheel']
      assert game.drain(ctx, 4).empty?
    end
  end
end
