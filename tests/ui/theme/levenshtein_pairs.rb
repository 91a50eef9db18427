# Writes LevenshteinPairs.inc: word pairs with the edit distance Ruby's own
# DidYouMean::Levenshtein gives them, for the theme's suggestion test.
#   ruby tests/ui/theme/levenshtein_pairs.rb
require 'did_you_mean'

rng = Random.new(20)
# Latin letters most of the time, with accented, Cyrillic, CJK and astral
# letters mixed in so code points (not bytes or UTF-16 units) are counted.
alphabet = %w[a b c d e k _ 1] + ["\u00e9", "\u0416", "\u6f22", "\u{1d400}"]
word = lambda do
  Array.new(rng.rand(0..7)) { alphabet[rng.rand(alphabet.size)] }.join
end
# A word and a few random edits of it, so most pairs lie close together.
mutate = lambda do |w|
  chars = w.chars
  rng.rand(0..4).times do
    case rng.rand(4)
    when 0 then chars.insert(rng.rand(0..chars.size), alphabet[rng.rand(alphabet.size)])
    when 1 then chars.delete_at(rng.rand(chars.size)) unless chars.empty?
    when 2 then chars[rng.rand(chars.size)] = alphabet[rng.rand(alphabet.size)] unless chars.empty?
    else
      i = rng.rand([chars.size - 1, 1].max)
      chars[i], chars[i + 1] = chars[i + 1], chars[i] if chars.size > 1
    end
  end
  chars.join
end

pairs = Array.new(300) do |i|
  a = word.call
  b = i.even? ? mutate.call(a) : word.call
  [a, b, DidYouMean::Levenshtein.distance(a, b)]
end

escape = ->(s) { s.bytes.map { |b| format('\\x%02X', b) }.join }
File.open(File.join(__dir__, 'LevenshteinPairs.inc'), 'w') do |out|
  out.puts '// Made by levenshtein_pairs.rb from DidYouMean::Levenshtein; do not edit.'
  pairs.each { |a, b, d| out.puts "{\"#{escape.(a)}\", \"#{escape.(b)}\", #{d}}," }
end
