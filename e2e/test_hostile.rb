# Careless and hostile scripts, through the exports only: calls from several
# Ruby threads at once, small requests that are huge behind their links, big
# replies, a day log that is no plain file or meets one overlong line, NUL
# bytes in paths and a font key made every frame. Nothing may crash, hang or
# be lost.
require_relative 'harness'

class TestHostile < Minitest::Test
  include QW::Scenarios

  MIB = 1 << 20

  # Runs the block on a thread of its own and answers its value; fails when it
  # has not ended within `seconds` (the stuck call ends with the game process).
  def within(seconds, what)
    worker = Thread.new { yield }
    flunk "#{what} was still running after #{seconds} s" unless worker.join(seconds)
    worker.value
  end

  def resident_bytes = File.read('/proc/self/statm').split[1].to_i * 4096

  def test_calls_from_several_threads_are_answered_one_at_a_time
    in_game do |game|
      game.start
      ctx = game.open_context
      threads = Array.new(4) do |t|
        Thread.new do
          words = Array.new(200) { |i| "t#{t}w#{i}" }
          text = words.join(' ')
          300.times do |round|
            width = 8 + (round % 5)
            reply = game.call(ctx, 'ui.text.wrap', [0, width, text])
            expected = words.each_with_object([]) do |w, lines|
              if lines.empty? || lines.last.size + 1 + w.size > width
                lines << w.dup
              else
                lines.last << ' ' << w
              end
            end
            raise "thread #{t} round #{round}: #{reply.inspect[0, 200]}" unless reply.value == ok_envelope(expected)

            game.drain(ctx, round) if t.zero?
          end
          :done
        end
      end
      assert_equal [:done] * 4, threads.map(&:value)
    end
  end

  def test_a_request_huge_behind_its_links_is_refused_at_once
    in_game do |game|
      ctx = game.open_context
      text = 'x' * 100_000
      refused = error_envelope('bad_request', 'The value holds more than 67108864 bytes of text.')
      entry = ['ui.text.wrap', [0, 10, text]]
      {
        'batch' => Array.new(20_000, entry),
        'text.match' => ['x', [text] * 20_000],
        'ui.text.log' => [0, 100, [[text] * 20_000]]
      }.each do |topic, request|
        bytes = Marshal.dump(request)
        assert_operator bytes.bytesize, :<, 200_000
        reply = within(20, topic) { game.call(ctx, topic, raw: bytes) }
        assert_equal refused, reply.value, topic
      end
      # Just below the cap reads: 600 links to the text are 60 MB of text.
      reply = within(60, 'text.match below the cap') { game.call(ctx, 'text.match', ['z', [text] * 600]) }
      assert_equal ok_envelope([]), reply.value
    end
  end

  def test_a_big_reply_gives_its_memory_back_once_taken
    in_game do |game|
      File.binwrite(game.path('big.ini'), "k=#{'v' * (100 * MIB)}\n")
      ctx = game.open_context
      memset = Fiddle::Function.new(Fiddle::Handle::DEFAULT['memset'],
                                    [Fiddle::TYPE_VOIDP, Fiddle::TYPE_INT, Fiddle::TYPE_SIZE_T], Fiddle::TYPE_VOIDP)
      qw_reply = game.instance_variable_get(:@qw_reply)
      size = 101 * MIB
      buffer = Fiddle::Pointer.malloc(size, Fiddle::RUBY_FREE)
      memset.call(buffer, 0, size)
      GC.start
      before = resident_bytes

      parked = game.call(ctx, 'ini.read', ['big.ini'], size: 16)
      assert parked.parked?
      taken = qw_reply.call(ctx, buffer, size)
      assert_equal(-parked.result, taken)
      GC.start
      grown = resident_bytes - before
      assert_operator grown, :<, 40 * MIB, "the library kept #{grown / MIB} MiB after the reply was taken"
      assert_equal({ 'k' => 'v' * (100 * MIB) }, Marshal.load(buffer[0, taken])['value'])
    end
  end

  def test_a_day_log_that_is_a_named_pipe_holds_nothing_up
    in_game do |game|
      FileUtils.mkdir_p(game.path('Logs'))
      pipe = game.path("Logs/Quillwork #{Time.now.strftime('%Y-%m-%d')}.log")
      File.mkfifo(pipe)
      game.start
      ctx = game.open_context
      took = within(30, 'three flushes') do
        started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
        3.times do |i|
          game.call(ctx, 'log.write', ['12:00:00', "line #{i}"])
          assert game.call(ctx, 'log.flush').empty?
        end
        Process.clock_gettime(Process::CLOCK_MONOTONIC) - started
      end
      assert_operator took, :<, 3, 'each flush waited for a writer held by the pipe'
      assert File.pipe?(pipe)
    end
  end

  def test_an_overlong_line_is_cut_and_the_day_keeps_its_other_lines
    in_game do |game|
      game.start
      ctx = game.open_context
      game.call(ctx, 'log.write', ['12:00:00', 'before'])
      game.call(ctx, 'log.write', ['12:00:01', 'y' * (5 * MIB)])
      game.call(ctx, 'log.write', ['12:00:02', 'after'])
      game.call(ctx, 'log.flush')
      bytes = game.day_log_bytes
      assert_operator bytes.bytesize, :<=, 4 * MIB
      lines = bytes.split("\r\n")
      assert lines.any? { |l| l.include?('--- Quillwork') && l.include?('started ---') }, lines.first(3).inspect
      long = lines.index { |l| l.start_with?('12:00:01  [script] yyy') }
      refute_nil long
      assert_equal '12:00:00  [script] before', lines[long - 1]
      assert_equal '12:00:02  [script] after', lines[long + 1]
      assert_match(/\A12:00:01  \[script\] y+\z/, lines[long])
      assert_operator lines[long].bytesize, :<, 2 * MIB
      assert_operator lines[long].bytesize, :>, MIB
    end
  end

  def test_a_nul_in_a_path_is_refused_before_any_file_is_touched
    in_game do |game|
      File.binwrite(game.path('Save01.rvdata2'), 'the save')
      File.binwrite(game.path('Save01.rvdata2.tmp'), 'left by the game')
      ctx = game.open_context
      refused = error_envelope('bad_request', 'The path holds the character U+0000.')
      assert_equal refused, game.call(ctx, 'ini.write', ["Save01.rvdata2\0.ini", { 'a' => '1' }]).value
      assert_equal refused, game.call(ctx, 'ini.read', ["Save01.rvdata2\0.ini"]).value
      assert_equal refused, game.call(ctx, 'ini.write', ["\0", { 'a' => '1' }]).value
      assert_equal 'the save', File.binread(game.path('Save01.rvdata2'))
      assert_equal 'left by the game', File.binread(game.path('Save01.rvdata2.tmp'))
      assert_equal %w[Patch Save01.rvdata2 Save01.rvdata2.tmp], Dir.children(game.path('.')).sort - ['Logs']
    end
  end

  def test_a_context_holds_at_most_4096_fonts
    in_game do |game|
      ctx = game.open_context
      define = ->(key) { ['ui.glyphs', { 'key' => key, 'name' => "f#{key}", 'size' => 2, 'bold' => false }] }
      # Key 0, the cells font, is the first of them.
      assert game.call(ctx, 'batch', (1..4095).map(&define)).empty?
      assert_equal error_envelope('bad_request', 'A context holds at most 4096 fonts.'),
                   game.call(ctx, 'ui.glyphs', define.(4096)[1]).value
      assert_equal error_envelope('bad_request', 'No font has the key 4096.'),
                   game.call(ctx, 'ui.text.wrap', [4096, 10, 'ab']).value
      assert_equal ok_envelope(['ab']), game.call(ctx, 'ui.text.wrap', [4095, 4, 'ab']).value
      # A font defined again is no new font.
      assert game.call(ctx, 'ui.glyphs', { 'key' => 7, 'name' => 'again', 'size' => 1, 'bold' => true }).empty?
      assert_equal ok_envelope(%w[a b]), game.call(ctx, 'ui.text.wrap', [7, 1, 'ab']).value
    end
  end
end
