# Text measuring as the scripts meet it through the exports: fonts taught by
# key, glyphs of unknown width asked for frame by frame, the text topics and
# text matching.
require_relative 'harness'

class TestText < Minitest::Test
  include QW::Scenarios

  WANTED = 'ui.glyphs.wanted'.freeze

  # A scenario with an open context.
  def with_context
    in_game do |game|
      yield game, game.open_context
    end
  end

  # The glyph requests of one drain, as [key, points] pairs.
  def wanted(game, ctx, frame)
    game.events(ctx, frame).select { |topic, _| topic == WANTED }.map do |_, payload|
      assert_equal %w[key points], payload.keys
      [payload['key'], payload['points']]
    end
  end

  def define(game, ctx, key, size, widths = nil)
    request = { 'key' => key, 'name' => 'VL Gothic', 'size' => size, 'bold' => false }
    request['widths'] = widths if widths
    reply = game.call(ctx, 'ui.glyphs', request)
    assert reply.empty?, "ui.glyphs answered #{reply.inspect}"
  end

  def test_the_handshake_lists_the_text_topics_at_their_places
    in_game do |game|
      topics = game.open.value['value']['topics']
      assert_equal %w[text.match text.find], topics[topics.index('text.match'), 2]
      assert_operator topics.index('ini.write'), :<, topics.index('text.match')
      at = topics.index('ui.glyphs')
      assert_equal %w[ui.glyphs ui.text.cut ui.text.wrap ui.text.spans ui.text.log ui.text.runs], topics[at, 6]
      assert_operator topics.index('ui.tick'), :<, at
    end
  end

  def test_unknown_glyphs_are_asked_once_and_not_again_once_learned
    with_context do |game, ctx|
      define(game, ctx, 1, 12)
      assert_equal [], wanted(game, ctx, 1)

      # Unknown points measure as the size: 12 + 12 + 12 > 30, so two lines.
      text = "Hi \u6f22\u{1f600}"
      assert_equal ['Hi', "\u6f22\u{1f600}"], game.value_of(ctx, 'ui.text.wrap', [1, 30, text])
      # Measured again in the same frame: still one request per point.
      game.value_of(ctx, 'ui.text.spans', [1, 30, text])
      assert_equal [[1, [32, 72, 105, 0x6f22, 0x1f600]]], wanted(game, ctx, 2)
      assert_equal [], wanted(game, ctx, 3)

      define_widths = { 'key' => 1, 'widths' => { 32 => 3, 72 => 7, 105 => 3, 0x6f22 => 12, 0x1f600 => 14 } }
      assert game.call(ctx, 'ui.glyphs', define_widths).empty?
      assert_equal [text], game.value_of(ctx, 'ui.text.wrap', [1, 39, text])
      assert_equal [], wanted(game, ctx, 4)

      # A point asked for and measured again before it is taught is asked again.
      game.value_of(ctx, 'ui.text.cut', [1, 100, 'x', ''])
      assert_equal [[1, [46, 120]]], wanted(game, ctx, 5)
      game.value_of(ctx, 'ui.text.cut', [1, 100, 'x', '', { 46 => 2 }])
      assert_equal [[1, [120]]], wanted(game, ctx, 6)
      game.value_of(ctx, 'ui.text.runs', [1, nil, 'x', { 120 => 6 }])
      assert_equal [], wanted(game, ctx, 7)
    end
  end

  def test_each_font_is_asked_for_in_the_order_it_was_first_defined
    with_context do |game, ctx|
      define(game, ctx, 7, 10)
      define(game, ctx, 3, 10)
      define(game, ctx, 7, 11) # again: keeps its place
      game.value_of(ctx, 'ui.text.wrap', [3, 50, 'b'])
      game.value_of(ctx, 'ui.text.wrap', [7, 50, 'a'])
      game.value_of(ctx, 'ui.text.runs', [0, 5, "cells \e[C]never ask"])
      assert_equal [[7, [32, 97]], [3, [32, 98]]], wanted(game, ctx, 1)
    end
  end

  def test_refusals_arrive_as_error_envelopes
    with_context do |game, ctx|
      assert_equal error_envelope('bad_request', 'No font has the key 5.'),
                   game.call(ctx, 'ui.glyphs', { 'key' => 5, 'widths' => { 97 => 4 } }).value
      assert_equal error_envelope('bad_request', 'Expected an Array, found a String.'),
                   game.call(ctx, 'ui.text.wrap', 'text').value
      assert_equal 'internal', game.call(ctx, 'ui.text.cut', [0, 5, 'text']).value['error']
      assert_equal [], wanted(game, ctx, 1)
    end
  end

  def test_answers_are_utf8_strings_and_plain_arrays
    with_context do |game, ctx|
      cut = game.value_of(ctx, 'ui.text.cut', [0, 8, 'hello world', ''])
      assert_equal 'hello...', cut
      assert_equal Encoding::UTF_8, cut.encoding
      assert_equal [[0, 3], [3, 2]], game.value_of(ctx, 'ui.text.spans', [0, 4, 'ab cd'])
      assert_equal [[[[0, 0, 'Name: ', 6], [6, 1, 'hello ', 6]], [[0, 1, 'there', 5]]]],
                   game.value_of(ctx, 'ui.text.log', [0, 12, [['Name: ', 'hello there']]])
      runs = game.value_of(ctx, 'ui.text.runs', [0, nil, "\eC[2]Hi \eC[0]you\n\eI[5]"])
      assert_equal [{ 'width' => 6, 'runs' => [{ 'x' => 0, 'text' => 'Hi ', 'color' => 2 },
                                               { 'x' => 3, 'text' => 'you', 'color' => 0 }] },
                    { 'width' => 24, 'runs' => [{ 'x' => 0, 'icon' => 5 }] }], runs
    end
  end

  def test_text_matching_ignores_case_and_counts_utf16_units
    with_context do |game, ctx|
      assert_equal %w[Sword sword Swamp Longsword],
                   game.value_of(ctx, 'text.match', ['sw', %w[Sword sword Swamp Longsword sw SW Bow]])
      assert_equal [], game.value_of(ctx, 'text.match', ['', %w[a b]])
      assert_equal [[0, 2], [2, 2]], game.value_of(ctx, 'text.find', %w[aaaa aa])
      assert_equal [[2, 5], [10, 5]], game.value_of(ctx, 'text.find', ["\u{1f600}Hello \u{1f600}hello", 'HELLO'])
    end
  end
end
