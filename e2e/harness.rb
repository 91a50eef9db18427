# Shared helper of the end-to-end tests: it plays the game's side against the
# built library. Each scenario runs in a process of its own (a fork that has
# not loaded the library yet), so the library's process-wide state (start-up,
# folders, the day log) is fresh for it:
#
#   require_relative 'harness'
#   class TestThing < Minitest::Test
#     include QW::Scenarios
#     def test_something
#       in_game do |game|
#         game.start
#         ctx = game.open_context
#         reply = game.call(ctx, 'ini.read', ['a.ini'])
#         assert_equal({ 'ok' => true, 'value' => {} }, reply.value)
#       end
#     end
#   end
#
# The library comes from the environment variable QW_LIB (set by CTest).
require 'fiddle'
require 'fileutils'
require 'minitest/autorun'
require 'tmpdir'

module QW
  LIB = ENV.fetch('QW_LIB') { abort 'QW_LIB must name the built libquillwork.so' }
  ENV['TZ'] ||= 'UTC'

  # One answer of an export that fills a buffer: the number it returned and,
  # when it wrote bytes, the bytes and their loaded value.
  Reply = Struct.new(:result, :bytes, :value) do
    def parked? = result.negative?
    def empty? = result.zero?
  end

  # A game folder in a temporary directory with the library where the game
  # keeps it (Patch/Quillwork), loaded with Fiddle from there.
  class Game
    INT = Fiddle::TYPE_INT
    PTR = Fiddle::TYPE_VOIDP
    DEFAULT_SIZE = 1 << 16

    attr_reader :root, :library

    def initialize(root)
      @root = root
      @library = File.join(root, 'Patch', 'Quillwork', File.basename(LIB))
      FileUtils.mkdir_p(File.dirname(@library))
      FileUtils.cp(LIB, @library)
    end

    # Loads the library; the game's folder becomes the current directory, as
    # when the game runs.
    def load
      Dir.chdir(@root)
      @handle = Fiddle.dlopen(@library)
      fn = ->(name, args) { Fiddle::Function.new(@handle[name], args, INT) }
      @qw_start = fn.('qw_start', [])
      @qw_start_android = fn.('qw_start_android', [PTR, PTR])
      @qw_bridge_open = fn.('qw_bridge_open', [INT, PTR, INT])
      @qw_call = fn.('qw_call', [INT, PTR, PTR, INT, PTR, INT])
      @qw_reply = fn.('qw_reply', [INT, PTR, INT])
      @qw_drain = fn.('qw_drain', [INT, INT, PTR, INT])
      self
    end

    def path(relative) = File.join(@root, relative)

    # --- the six exports ---------------------------------------------------

    def start = @qw_start.call

    def start_android(folder, stand_in)
      @qw_start_android.call(cstring(folder), cstring(stand_in))
    end

    def open(version = 1, size: DEFAULT_SIZE)
      with_buffer(size) { |buf| @qw_bridge_open.call(version, buf, size) }
    end

    # Calls `topic` with `request` dumped by Marshal; `raw:` sends bytes as
    # they are instead, `nil` for raw sends no request at all.
    def call(context, topic, request = nil, size: DEFAULT_SIZE, raw: :dump)
      bytes = raw == :dump ? Marshal.dump(request) : raw
      req = bytes.nil? || bytes.empty? ? Fiddle::NULL : Fiddle::Pointer[bytes]
      length = bytes.nil? ? 0 : bytes.bytesize
      with_buffer(size) { |buf| @qw_call.call(context, cstring(topic), req, length, buf, size) }
    end

    def reply(context, size: DEFAULT_SIZE)
      with_buffer(size) { |buf| @qw_reply.call(context, buf, size) }
    end

    def drain(context, frame, size: DEFAULT_SIZE)
      with_buffer(size) { |buf| @qw_drain.call(context, frame, buf, size) }
    end

    # --- conveniences ------------------------------------------------------

    # A handshake that must succeed; answers the context number.
    def open_context
      reply = open
      raise "handshake failed: #{reply.inspect}" unless reply.value.is_a?(Hash) && reply.value['ok']

      reply.value['value']['context']
    end

    # The value of an ok envelope; raises on an error envelope or no answer.
    def value_of(context, topic, request = nil)
      reply = call(context, topic, request)
      raise "#{topic} answered #{reply.inspect}" unless reply.value.is_a?(Hash) && reply.value['ok']

      reply.value['value']
    end

    # The drained events as [topic, payload] pairs (an empty list for none).
    def events(context, frame)
      reply = drain(context, frame)
      reply.empty? ? [] : reply.value
    end

    # The day log's raw bytes (empty before it exists).
    def day_log_bytes
      file = Dir.glob(File.join(@root, 'Logs', 'Quillwork *.log')).max
      file ? File.binread(file) : ''.b
    end

    # The day log's messages (time stamps cut off), waiting up to `wait`
    # seconds for a message matching `until_seen` to be written by the
    # library's log thread.
    def day_log(until_seen: nil, wait: 10)
      deadline = Time.now + wait
      loop do
        lines = day_log_bytes.force_encoding('UTF-8').split("\r\n").map { |l| l[10..] || '' }
        return lines if until_seen.nil? || lines.any? { |l| until_seen === l }
        return lines if Time.now > deadline

        sleep 0.02
      end
    end

    # Patch/Quillwork/Install.ini as a Hash of its key=value lines, or nil
    # when there is none.
    def install_state
      file = path('Patch/Quillwork/Install.ini')
      return nil unless File.exist?(file)

      File.binread(file).force_encoding('UTF-8').lines.to_h { |l| l.chomp.split('=', 2) }
    end

    private

    def cstring(text) = text.nil? ? Fiddle::NULL : Fiddle::Pointer["#{text}\0"]

    def with_buffer(size)
      buf = Fiddle::Pointer.malloc([size, 1].max, Fiddle::RUBY_FREE)
      result = yield(buf)
      return Reply.new(result, nil, nil) if result <= 0

      bytes = buf[0, result]
      Reply.new(result, bytes, Marshal.load(bytes))
    end
  end

  # Runs each scenario in a child process with a fresh game folder; a failed
  # assertion or an error in the child fails the test in the parent.
  module Scenarios
    def in_game(load: true)
      reader, writer = IO.pipe
      pid = fork do
        reader.close
        outcome = begin
          Dir.mktmpdir('qw-e2e-') do |dir|
            game = Game.new(File.realpath(dir))
            game.load if load
            yield game
          end
          [:ok]
        rescue Minitest::Assertion, StandardError => e
          [:failed, e.class.name, e.message, e.backtrace]
        end
        writer.write(Marshal.dump(outcome))
        writer.close
        exit!(0)
      end
      writer.close
      report = reader.read
      reader.close
      _, status = Process.wait2(pid)
      flunk "the game process ended with #{status.inspect} before reporting" if report.empty?

      outcome = Marshal.load(report)
      return if outcome.first == :ok

      _, kind, message, trace = outcome
      raise Minitest::Assertion, "#{kind}: #{message}\n    #{trace.first(8).join("\n    ")}" if kind =~ /Assertion/

      raise RuntimeError, "#{kind}: #{message}\n    #{trace.first(8).join("\n    ")}"
    end

    # An error envelope as Marshal.load gives it.
    def error_envelope(code, text) = { 'ok' => false, 'error' => code, 'text' => text }

    def ok_envelope(value) = { 'ok' => true, 'value' => value }
  end
end
