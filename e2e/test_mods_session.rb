# The whole mods session of mods_session.rb on the POSIX build: each step's reply, the event it waits
# for and the day log's lines against the recorded ones in e2e/mods_session/, which the Windows game
# driver compares the DLL's with too. QW_RECORD_SESSION=1 writes the recordings anew from this build.
require_relative 'harness'
require_relative 'mods_site'
require_relative 'mods_session'

class TestModsSession < Minitest::Test
  include QW::Scenarios

  S = QW::ModsSession
  RECORDED = File.join(__dir__, 'mods_session')

  def recording? = ENV['QW_RECORD_SESSION'] == '1'

  def put(root, relative, bytes)
    file = File.join(root, relative)
    FileUtils.mkdir_p(File.dirname(file))
    File.binwrite(file, bytes)
  end

  # Compares the bytes with the recording `name`, or records them.
  def matches(name, bytes, what)
    file = File.join(RECORDED, name)
    if recording?
      FileUtils.mkdir_p(RECORDED)
      File.binwrite(file, bytes)
      return
    end
    assert File.exist?(file), "#{name} was never recorded (QW_RECORD_SESSION=1)"
    expected = File.binread(file)
    return if expected == bytes.b

    flunk "#{what}: expected #{Marshal.load(expected).inspect}\n  but got #{Marshal.load(bytes).inspect}\n" \
          "  (bytes #{expected.unpack1('H*')}\n  against #{bytes.unpack1('H*')})"
  end

  def drain_for(game, ctx, topic, frame, wait: 20)
    deadline = Time.now + wait
    loop do
      found = game.events(ctx, frame += 1).select { |t, _| t == topic }
      return [found.first, frame] unless found.empty?
      flunk "#{topic}: no event within #{wait} s" if Time.now > deadline

      sleep 0.02
    end
  end

  def test_the_recorded_session_replies_events_and_log_lines
    in_game(load: false) do |holder|
      root = File.join(holder.root, S::FOLDER)
      game = QW::Game.new(root, QW::LIB)
      site = QW::ModsSite.new(File.join(holder.root, 'site'))
      packages = S.packages
      list = S.list(packages).gsub(S::SITE, site.base)
      served = { S::LIST => { 'body' => list } }
      S.answers.merge(packages.transform_values { |bytes| [200, bytes] }).each_with_index do |(target, (status, body)), i|
        file = File.join(holder.root, 'site', "answer-#{i}")
        File.binwrite(file, body)
        served[target] = { 'status' => status, 'body_file' => file }
      end
      site.serve(served)
      S.seeded.each { |path, bytes| put(root, path, bytes) }
      put(root, 'Patch/Quillwork/Cache/site.json', list)
      FileUtils.mkdir_p(File.join(holder.root, 'tmp'))
      ENV['TMPDIR'] = File.join(holder.root, 'tmp')
      site.trusted!
      game.load
      game.start
      hello = game.open.value
      ctx = hello['value']['context']
      matches('handshake.topics', S::Canonical.dump(hello['value']['topics'].select { |t| t.start_with?('mods.') }),
              'the handshake')
      game.call(ctx, 'log.write', ['00:00:00', S::MARKER])
      norm = ->(value) { S.normalise(value, game: root, site: site.base) }

      frame = 0
      S::STEPS.each do |name, topic, request, wait|
        reply = request == :none ? game.call(ctx, topic, nil, raw: nil) : game.call(ctx, topic, request)
        assert_operator reply.result, :>, 0, "#{topic} (#{name}) answered nothing"
        # The library writes the canonical form itself.
        assert_equal S::Canonical.dump(reply.value), reply.bytes.b, "#{topic} (#{name})"
        matches("#{name}.reply", S::Canonical.dump(norm.call(reply.value)), "#{topic} (#{name})")
        next unless wait

        event, frame = drain_for(game, ctx, wait, frame)
        matches("#{name}.event", S::Canonical.dump(norm.call(event)), "#{wait} after #{topic} (#{name})")
      end

      S.files_after.each do |path, bytes|
        file = File.join(root, path)
        if bytes.nil?
          refute File.exist?(file), path
        else
          assert_equal bytes.b, File.binread(file).b, path
        end
      end
      # Every install round removed its temporary folder.
      assert_empty Dir.children(File.join(holder.root, 'tmp')).select { |n| n.start_with?('hgqw-mods-') }
      game.call(ctx, 'log.flush')
      lines = S.log_lines(game.day_log_bytes, game: root, site: site.base)
      matches('session.log', S::Canonical.dump(lines), 'the day log')
    ensure
      site&.stop
    end
  end
end
