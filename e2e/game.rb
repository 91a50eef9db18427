# The game's side of the bridge: a game folder with the library where the
# game keeps it (Patch/Quillwork), loaded through Fiddle, its six exports
# wrapped, requests dumped with Marshal and replies, events and the day log
# read back. Used by the end-to-end tests (harness.rb) and the demo.
require 'fiddle'
require 'fileutils'

module QW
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

    # Makes the game folder's Patch/Quillwork and copies the built library
    # `lib` there.
    def initialize(root, lib)
      @root = root
      @library = File.join(root, 'Patch', 'Quillwork', File.basename(lib))
      FileUtils.mkdir_p(File.dirname(@library))
      FileUtils.cp(lib, @library)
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
    # library's log thread; fails when none comes.
    def day_log(until_seen: nil, wait: 10)
      deadline = Time.now + wait
      loop do
        lines = day_log_bytes.force_encoding('UTF-8').split("\r\n").map { |l| l[10..] || '' }
        return lines if until_seen.nil? || lines.any? { |l| until_seen === l }
        if Time.now > deadline
          raise Minitest::Assertion, "no line matching #{until_seen.inspect} in the day log within #{wait} s: " \
                                     "#{lines.inspect}"
        end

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
end
