# Picture scaling plans through the exports: each fit and sampling, shrinking and growing, halves,
# the words judged before the sizes, sizes of 0 and the drawn-size limit.
require_relative 'harness'

class TestPictures < Minitest::Test
  include QW::Scenarios

  TOPIC = 'ui.picture.scale'.freeze

  def copy = ['copy', []]

  def stretch = ['stretch', []]

  def sharp(*pixels) = ['samples', pixels.map { |p| [p, p, 0] }]

  def test_plans_for_each_fit_and_sampling
    in_game do |game|
      ctx = game.open_context
      cases = [
        [[100, 50, 200, 200, 'contain', 'sharp'], 200, 100],
        [[100, 50, 200, 200, 'cover', 'sharp'], 400, 200],
        [[100, 50, 200, 200, 'fill', 'smooth'], 200, 200],
        [[1000, 1, 10, 10, 'contain', 'sharp'], 10, 1],
        [[2, 3, 3, 100, 'contain', 'smooth'], 3, 5] # 4.5 rounds away from zero
      ]
      cases.each do |request, width, height|
        plan = game.value_of(ctx, TOPIC, request)
        assert_equal [width, height], plan.first(2), request.inspect
        [[plan[2], request[0], width], [plan[3], request[1], height]].each do |(way, samples), from, to|
          expected = if from == to then 'copy' elsif to < from && request[5] == 'smooth' then 'stretch' else 'samples' end
          assert_equal expected, way, request.inspect
          assert_equal(way == 'samples' ? to : 0, samples.size, request.inspect)
        end
      end
      across = game.value_of(ctx, TOPIC, [100, 50, 200, 200, 'contain', 'sharp'])[2]
      assert_equal [[0, 0, 0], [0, 0, 0], [1, 1, 0], [1, 1, 0], [2, 2, 0], [2, 2, 0]], across[1].first(6)

      # Smooth growing blends, halves of the weight away from zero; a sharp shrink still lists samples.
      assert_equal [4, 5, ['samples', [[0, 1, 0], [0, 1, 64], [0, 1, 191], [1, 1, 0]]],
                    ['samples', [[0, 1, 0], [0, 1, 102], [1, 2, 0], [1, 2, 153], [2, 2, 0]]]],
                   game.value_of(ctx, TOPIC, [2, 3, 4, 5, 'fill', 'smooth'])
      assert_equal [2, 2, sharp(0, 2), sharp(0, 2)], game.value_of(ctx, TOPIC, [3, 3, 2, 2, 'fill', 'sharp'])
      assert_equal [2, 7, stretch, copy], game.value_of(ctx, TOPIC, [3, 7, 2, 7, 'fill', 'smooth'])
    end
  end

  def test_words_are_judged_before_sizes_and_sizes_of_zero_answer_nothing
    in_game do |game|
      ctx = game.open_context
      assert game.call(ctx, TOPIC, [0, 5, 5, 5, 'contain', 'sharp']).empty?
      assert game.call(ctx, TOPIC, [5, 5, 5, -1, 'fill', 'smooth']).empty?
      assert_equal error_envelope('bad_request', 'No fit is named Contain.'),
                   game.call(ctx, TOPIC, [0, 0, 0, 0, 'Contain', 'sharp']).value
      assert_equal error_envelope('bad_request', 'No sampling is named SMOOTH.'),
                   game.call(ctx, TOPIC, [0, 0, 0, 0, 'cover', 'SMOOTH']).value
      assert_equal error_envelope('bad_request', 'The picture would be drawn larger than 16384 pixels on a side.'),
                   game.call(ctx, TOPIC, [1, 2_147_483_647, 2_147_483_647, 1, 'cover', 'sharp']).value
      assert_equal error_envelope('bad_request', 'The picture would be drawn larger than 16384 pixels on a side.'),
                   game.call(ctx, TOPIC, [1, 1, 100_000_000, 1, 'fill', 'smooth']).value
      assert_equal 'internal', game.call(ctx, TOPIC, [1, 1, 1, 1, 'fill']).value['error']
    end
  end
end
