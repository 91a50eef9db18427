#!/usr/bin/env ruby
# Random value trees of the subset the bridge accepts, for the differential
# round-trip test of the Marshal reader and writer.
#
#   ruby random_trees.rb generate SEED COUNT OUT
#     writes COUNT records to OUT: a flag byte (1 when the tree uses one
#     String, Array, Hash or bignum object in several places, which Ruby
#     writes as links), a 32-bit little-endian length, Marshal.dump's bytes.
#   ruby random_trees.rb compare IN
#     IN holds pairs of length-prefixed documents (Ruby's, then ours); loads
#     both and checks they are equal, Strings with the same encodings and
#     Hashes in the same order. Prints "compared N" or each mismatch.

KEY_TEXTS = ["id", "name", "x", "y", "w", "h", "text", "kind", "", "é", "名前", "items", "value"].freeze
CHARS = [0x20..0x7E, 0x00..0x1F, 0xA0..0x24F, 0x3040..0x30FF, 0x4E00..0x4FFF, 0x1F600..0x1F64F,
         0xE000..0xF8FF, 0x10000..0x10FFFF].freeze
INT_EDGES = [0, 1, -1, 122, 123, -123, -124, 255, 256, -256, -257, 65_535, 65_536, -65_536, -65_537,
             2**24, -2**24, 2**30 - 1, -2**30, 2**30, -2**30 - 1, 2**31 - 1, 2**31, -2**31, -2**31 - 1,
             2**32, 2**48, 2**62 - 1, 2**62, -2**62, -2**62 - 1, 2**63, -2**63, 2**64, -2**64].freeze

class Trees
  def initialize(seed)
    @r = Random.new(seed)
  end

  def tree(sharing)
    @sharing = sharing
    @pool = []
    @keys = {}
    @budget = 2 + @r.rand(120)
    if @r.rand(40).zero?
      chain(150 + @r.rand(100))
    else
      value(0)
    end
  end

  private

  def chain(levels)
    inner = scalar
    levels.times { inner = @r.rand(2).zero? ? [inner] : { key => inner } }
    inner
  end

  # Levels the reader counts: a String with an encoding is two.
  def value(depth)
    return shared if @sharing && !@pool.empty? && @r.rand(6).zero?

    @budget -= 1
    if @budget <= 0 || depth > 8 || @r.rand(3).zero?
      scalar
    elsif @r.rand(2).zero?
      remember(Array.new(@r.rand(7)) { value(depth + 1) })
    else
      h = {}
      @r.rand(7).times { h[key] = value(depth + 1) }
      remember(h)
    end
  end

  def shared
    @pool.sample(random: @r)
  end

  def remember(v)
    @pool << v if @sharing
    v
  end

  def scalar
    case @r.rand(8)
    when 0 then [nil, true, false].sample(random: @r)
    when 1, 2 then integer
    when 3 then remember(bignum)
    else remember(string)
    end
  end

  def integer
    case @r.rand(4)
    when 0 then INT_EDGES.sample(random: @r).to_s.to_i # a fresh object, even for a bignum
    when 1 then @r.rand(-300..300)
    when 2 then @r.rand(-2**31..2**31)
    else @r.rand(-2**63..2**63)
    end
  end

  def bignum
    bits = 64 + @r.rand(400)
    (@r.rand(2).zero? ? 1 : -1) * (2**bits + @r.rand(2**bits))
  end

  def text(length)
    Array.new(length) { @r.rand(CHARS.sample(random: @r)) }.pack("U*")
  end

  def string
    n = @r.rand(4).zero? ? @r.rand(300) : @r.rand(12)
    case @r.rand(4)
    when 0 then Array.new(n) { @r.rand(256) }.pack("C*")
    when 1 then Array.new(n) { @r.rand(128) }.pack("C*").force_encoding("US-ASCII")
    else text(n)
    end
  end

  def key
    case @r.rand(6)
    when 0 then integer
    when 1 then bignum
    when 2 then interned(KEY_TEXTS.sample(random: @r).b)
    when 3 then interned(string)
    else interned(KEY_TEXTS.sample(random: @r))
    end
  end

  # One frozen object per key text and encoding within a tree. Ruby keeps a
  # frozen key as given, so its dump links every repeated key, whatever the
  # state of its own table of interned Strings.
  def interned(text)
    @keys[[text.encoding, text.b]] ||= text.dup.freeze
  end
end

def canon(v)
  case v
  when nil, true, false, Integer then v
  when String then [:string, v.encoding.name, v.b]
  when Array then [:array, v.map { |x| canon(x) }]
  when Hash then [:hash, v.default, v.compare_by_identity?, v.map { |k, x| [canon(k), canon(x)] }]
  else [:other, v.class.name]
  end
end

case ARGV[0]
when "generate"
  seed, count, out = Integer(ARGV[1]), Integer(ARGV[2]), ARGV[3]
  trees = Trees.new(seed)
  File.open(out, "wb") do |f|
    count.times do |i|
      sharing = (i % 5).zero?
      bytes = Marshal.dump(trees.tree(sharing))
      f.write([sharing ? 1 : 0, bytes.bytesize].pack("CV"), bytes)
    end
  end
when "compare"
  data = File.binread(ARGV[1])
  at = 0
  take = lambda do
    n = data.byteslice(at, 4).unpack1("V")
    s = data.byteslice(at + 4, n)
    at += 4 + n
    s
  end
  compared = 0
  failed = 0
  while at < data.bytesize
    ours_of = take.call
    ruby_of = take.call
    compared += 1
    a = canon(Marshal.load(ruby_of))
    b = canon(Marshal.load(ours_of))
    next if a == b

    failed += 1
    puts "mismatch in pair #{compared}: ruby #{a.inspect[0, 300]} ours #{b.inspect[0, 300]}" if failed <= 5
  end
  puts "compared #{compared}"
  exit(failed.zero? ? 0 : 1)
else
  abort "usage: random_trees.rb generate SEED COUNT OUT | compare IN"
end
