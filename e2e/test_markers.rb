# Target markers through the exports: targets inside, outside and behind the area, free room,
# angle steps at halves, and the arrow's rows inside its picture with the outline first.
require_relative 'harness'

class TestMarkers < Minitest::Test
  include QW::Scenarios

  PLACE = 'ui.marker.place'.freeze
  ARROW = 'ui.marker.arrow'.freeze

  # [from_x, from_y, to_x, to_y, 640, 480, top_room, top, right, bottom, left, plate_width]
  def ask(from, to, room = [0, 0, 0, 0, 0], plate = 60) = [*from, *to, 640, 480, *room, plate]

  def test_places_and_angles
    in_game do |game|
      ctx = game.open_context
      assert_equal [400, 240, 0, -74, -10, 84, 20, 0, 0, 10, 0],
                   game.value_of(ctx, PLACE, ask([320, 240], [400, 240]))
      cases = [
        ['far right stops on the border', ask([320, 240], [5000, 240]), [640, 240, 0]],
        ['straight below', ask([320, 240], [320, 9000]), [320, 480, 90]],
        ['up and left', ask([320, 240], [-680, -260]), [0, 80, -150]],
        ['behind the border the source is clamped', ask([700, 240], [800, 240]), [640, 240, 0]],
        ['free room at the top', ask([320, 240], [320, -100], [10, 5, 0, 0, 0]), [320, 15, -90]],
        ['free room at the sides', ask([320, 240], [-100, 240], [0, 0, 30, 0, 20]), [20, 240, 180]],
        ['45 degrees steps to 50', ask([0, 0], [100, 100]), [100, 100, 50]],
        ['-45 degrees steps to -50', ask([0, 200], [100, 100]), [100, 100, -50]],
        ['44 degrees steps to 40', ask([0, 0], [1000, 966]), [497, 480, 40]]
      ]
      cases.each do |what, request, want|
        assert_equal want, game.value_of(ctx, PLACE, request).first(3), what
      end
      assert game.call(ctx, PLACE, ask([9, 9], [9, 9])).empty?, 'the same point answers nothing'
      assert game.call(ctx, PLACE, ask([9, 9], [9, 9], [0, 0, 400, 0, 300])).empty?
      assert_equal 'internal', game.call(ctx, PLACE, ask([9, 9], [19, 9], [0, 0, 400, 0, 300])).value['error']
      assert_equal 'internal', game.call(ctx, PLACE, ask([9, 9], [19, 9]).first(11)).value['error']
      assert_equal error_envelope('bad_request', 'The Integer 2147483648 does not fit 32 bits.'),
                   game.call(ctx, PLACE, ask([9, 9], [19, 9], [0, 0, 0, 0, 0], 2**31)).value
    end
  end

  def test_arrows_lie_in_their_picture_with_the_outline_first
    in_game do |game|
      ctx = game.open_context
      (-180..180).step(10) do |angle|
        left, top, width, height, rows = game.value_of(ctx, ARROW, [angle, 'ignored'])
        assert_equal [-11, -11, 23, 23], [left, top, width, height]
        fills = rows.map(&:last)
        assert_equal fills.sort, fills, "angle #{angle}: outline rows come before the body"
        assert_includes fills, 1
        rows.each do |x, y, w, _|
          assert(x >= 0 && y >= 0 && w >= 1 && x + w <= 23 && y < 23, "angle #{angle}: #{[x, y, w]} is outside")
        end
      end
      body = game.value_of(ctx, ARROW, [0])[4].select { |row| row[3] == 1 }
      assert_equal [4, 11, 15, 1], body[6], 'at 0 the arrow points right from a base at x 4 to its tip at 18'
      assert_equal 'internal', game.call(ctx, ARROW, []).value['error']
    end
  end
end
