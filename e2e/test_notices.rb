# Toast notices as the scripts meet them through the exports, on the library's own clock: the five
# notices topics, the toasts' event after each ui.tick, and the log lines they write.
require_relative 'harness'

class TestNotices < Minitest::Test
  include QW::Scenarios

  EVENT = 'notices.toasts'.freeze
  DEVICE = { 'device' => { 'mouse' => [0, 0, 640, 480], 'keys' => [] } }.freeze

  def with_context
    in_game do |game|
      yield game, game.open_context
    end
  end

  # Ticks the notices (and the input model when asked) and answers the notices events drained.
  def tick(game, ctx, frame, input: false)
    request = { 'notices' => nil }
    request = { 'input' => DEVICE }.merge(request) if input
    reply = game.call(ctx, 'ui.tick', request)
    assert reply.empty?, "ui.tick answered #{reply.inspect}"
    game.events(ctx, frame).select { |topic, _| topic == EVENT }.map(&:last)
  end

  def toast(id, ms: nil, key: nil, group: nil, stack: nil) = [id, ms, key, group, 200, 40, stack]

  def test_the_handshake_ends_with_markers_pictures_and_notices
    in_game do |game|
      topics = game.open.value['value']['topics']
      assert_equal %w[ui.marker.place ui.marker.arrow ui.picture.scale notices.toast notices.stack notices.drop
                      notices.drop_group notices.clock], topics.last(8)
    end
  end

  def test_the_five_topics_answer
    with_context do |game, ctx|
      assert_equal 3000, game.value_of(ctx, 'notices.toast', toast(1))
      assert_equal 1500, game.value_of(ctx, 'notices.toast', toast(2, ms: 1500, key: 'k', group: 'g'))
      assert_equal 0, game.value_of(ctx, 'notices.toast', toast(3, ms: -4))
      assert game.call(ctx, 'notices.toast', toast(4, stack: 'nobody')).empty?, 'an unknown stack answers nothing'

      placement = game.value_of(ctx, 'notices.stack', ['quests', { 'at' => [40, 60], 'corner' => 'top_right' }])
      assert_equal({ 'corner' => nil, 'at' => [40, 60], 'grows' => 'down' }, placement)
      placement = game.value_of(ctx, 'notices.stack', [nil, { 'corner' => 'bottom_right' }])
      assert_equal({ 'corner' => 'bottom_right', 'at' => nil, 'grows' => 'up' }, placement)
      assert_equal 2500, game.value_of(ctx, 'notices.toast', toast(5, stack: 'quests').tap { |t| t[1] = 2500 })

      assert_equal false, game.value_of(ctx, 'notices.drop', nil)
      assert_equal false, game.value_of(ctx, 'notices.drop', 'none')
      assert_equal true, game.value_of(ctx, 'notices.drop', 'k')
      assert_equal 0, game.value_of(ctx, 'notices.drop_group', 'g'), 'the toast of group g was dropped with its key'
      assert_equal error_envelope('bad_request', 'Expected a String, found nil.'),
                   game.call(ctx, 'notices.drop_group', nil).value
      assert_equal error_envelope('bad_request', 'Expected a Hash, found an Integer.'),
                   game.call(ctx, 'notices.stack', [nil, 5]).value
      assert_equal 'internal', game.call(ctx, 'notices.toast', [1, nil]).value['error']

      # The game clock: the first call counts nothing, and no call counts more than 100 ms.
      assert_equal 0, game.value_of(ctx, 'notices.clock')
      tick(game, ctx, 1, input: true)
      sleep 0.3
      assert_equal 100, game.value_of(ctx, 'notices.clock')
      assert_operator game.value_of(ctx, 'notices.clock', 'ignored'), :<=, 200
    end
  end

  def test_a_toast_slides_in_on_the_first_tick_and_is_gone_after_its_fade
    with_context do |game, ctx|
      assert_equal [], tick(game, ctx, 1), 'an empty queue posts nothing'
      game.value_of(ctx, 'notices.toast', toast(9, ms: 0))
      assert_equal [{ 'shown' => [[9, -208, 0, 0]], 'gone' => [] }], tick(game, ctx, 2)
      sleep 1.1
      assert_equal [{ 'shown' => [], 'gone' => [9] }], tick(game, ctx, 3)
      assert_equal [], tick(game, ctx, 4)
    end
  end

  def test_a_queue_at_rest_posts_nothing
    with_context do |game, ctx|
      game.value_of(ctx, 'notices.toast', toast(1, ms: 60_000))
      game.value_of(ctx, 'notices.toast', toast(2, ms: 60_000))
      refute_empty tick(game, ctx, 1)
      sleep 0.4
      assert_equal [{ 'shown' => [[1, 0, 44, 255], [2, 0, 0, 255]], 'gone' => [] }], tick(game, ctx, 2)
      assert_equal [], tick(game, ctx, 3)
      assert_equal [], tick(game, ctx, 4)
    end
  end

  def test_every_log_line_is_written
    with_context do |game, ctx|
      game.value_of(ctx, 'notices.stack', ['quests', { 'seconds' => '2.5', 'most_shown' => 0, 'colour' => 1 }])
      game.value_of(ctx, 'notices.stack', ['spot', { 'at' => [40, 60], 'corner' => 'top_right' }])
      game.call(ctx, 'notices.toast', toast(7, stack: 'nobody'))
      33.times { |i| game.value_of(ctx, 'notices.toast', toast(100 + i)) }
      tick(game, ctx, 1)
      game.call(ctx, 'log.flush')
      log = game.day_log(until_seen: /waiting toast was dropped/)
      [
        'notices: toast stack quests was given the option colour, which no toast stack knows, so it does nothing',
        'notices: toast stack quests refused most_shown: 0, which is not a whole number from 1 to 32, so it keeps ' \
        'its default',
        'notices: toast stack quests defined: at the top left, sliding in from the left, growing down, 5 at most, ' \
        '2.5 s each, the newest on top',
        'notices: toast stack spot was given both corner and at, so at places it',
        'notices: toast stack spot defined: at 40, 60, sliding in from the left, growing down, 5 at most, 3 s each, ' \
        'the newest on top',
        'notices: toast 7 was refused: no mod defined the toast stack nobody',
        'notices: a toast stack was full, so the oldest 1 waiting toast was dropped'
      ].each { |line| assert_includes log, line }
    end
  end
end
