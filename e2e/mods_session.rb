# One whole mods session, as data that both builds play: the POSIX end-to-end test
# (test_mods_session.rb) runs it through the harness, and the Windows game driver
# (tests/windows/ModsSession.cpp) replays it against quillwork.dll under Wine from the fixtures
# that tests/windows/fixtures/make_mods_session.rb writes from this same file. Each step's reply,
# the event it waits for and the day log's lines are compared byte for byte, in the canonical
# Marshal form below, with the recorded ones in e2e/mods_session/ (written by the POSIX test when
# QW_RECORD_SESSION=1); each side also checks that the library's own bytes are in that form.
#
# Values that differ between the builds by nature are normalised the same way on both sides
# before they are compared (QW::ModsSession.normalise and its C++ twin):
# - the test website's address (its port is new each run) becomes "<site>";
# - a thumbnail's cache name, the start of the SHA-256 of its address in canonical form, becomes
#   "<TARGET>.png" when it is the hash of the website's address and one of THUMBNAILS, in that
#   canonical form (a build that escapes an address otherwise keeps the bare hash, which differs);
# - the game folder's full path becomes "<game>";
# - the platform words "pc" and "android" become "<platform>" (the POSIX build is the Android
#   player's, the DLL the PC's; every version offers a package for both);
# - in day-log lines only, "\" becomes "/" (relative paths are logged with the platform's separator).
require 'digest'
require 'fileutils'
require 'json'
require 'tmpdir'
require 'zlib'

module QW
  module ModsSession
    KEY = 'cd' * 32
    # Where the test website's address goes in the texts below; each side puts its own in.
    SITE = '@SITE@'
    # The game folder's own name: blanks and letters beyond ASCII.
    FOLDER = "My Game \u00c9t\u00e9 \u6771\u4eac"
    LIST = '/api/mods?schema=4'

    TIDY = { 'Tidy/main.rb' => "puts 'tidy 1.0'\n", "Tidy/\u00c9t\u00e9 notes.txt" => 'notes' }.freeze
    MAPS_10 = { 'Maps/Maps.rb' => "puts 'maps 1.0'\n", 'Maps/old.txt' => 'old' }.freeze
    MAPS_11 = { 'Maps/Maps.rb' => "puts 'maps 1.1'\n", 'Maps/world.txt' => 'world 1.1' }.freeze
    SOUNDS_02 = { 'Sounds/Sounds.rb' => "puts 'sounds 0.2'\n" }.freeze
    SOUNDS_03 = { 'Sounds/Sounds.rb' => "puts 'sounds 0.3'\n" }.freeze
    DOTS = { 'Dots./dots.rb' => "puts 'dots'\n" }.freeze
    DEVICE = { 'Tools/nul.txt' => 'nothing', 'Tools/tools.rb' => "puts 'tools'\n" }.freeze

    # The mods of the website, newest version first: [slug, name, extra, [[version, files], ...]].
    MODS = [
      ['tidy', 'Tidy UI', { 'author' => 'Ann', 'summary' => 'Tidier menus.', 'page' => "#{SITE}/mods/tidy",
                            'thumbnail' => { 'url' => "#{SITE}/thumbs/tidy.png", 'width' => 2, 'height' => 2 },
                            'downloads' => 10, 'rating' => { 'up' => 4 } }, [['1.0', TIDY]]],
      ['maps', 'World Maps', { 'thumbnail' => { 'url' => "#{SITE}/thumbs/maps.png" } },
       [['1.1', MAPS_11], ['1.0', MAPS_10]]],
      ['sounds', 'Sounds', { 'thumbnail' => { 'url' => "#{SITE}/thumbs/Sounds \u00c9t\u00e9.png" } },
       [['0.3', SOUNDS_03], ['0.2', SOUNDS_02]]],
      ['dots', 'Bad Dots', {}, [['1', DOTS]]],
      ['tools', 'Device Tools', {}, [['1', DEVICE]]]
    ].freeze

    # The thumbnails' targets in the canonical form of their addresses, which the website is asked for
    # and whose hash names each cached thumbnail.
    THUMBNAILS = ['/thumbs/tidy.png', '/thumbs/maps.png', '/thumbs/Sounds%20%C3%89t%C3%A9.png'].freeze

    # A PNG of 2x2 pixels.
    def self.png
      chunk = ->(type, data) { [data.bytesize].pack('N') + type + data + [Zlib.crc32(type + data)].pack('N') }
      raw = ("\0".b + ("\xff\x80\x00".b * 2)) * 2
      "\x89PNG\r\n\x1a\n".b + chunk.call('IHDR', [2, 2, 8, 2, 0, 0, 0].pack('NNCCCCC')) +
        chunk.call('IDAT', Zlib::Deflate.deflate(raw)) + chunk.call('IEND', '')
    end

    # A ZIP package of `files` made by the zip tool (Info-ZIP), with fixed times so its bytes and
    # hash are the same at every run.
    def self.zip(files)
      Dir.mktmpdir('qw-zip-') do |dir|
        files.each do |path, bytes|
          file = File.join(dir, 'in', path)
          FileUtils.mkdir_p(File.dirname(file))
          File.binwrite(file, bytes)
        end
        Dir.glob('**/*', base: File.join(dir, 'in')).each do |p|
          File.utime(Time.utc(2024, 5, 1), Time.utc(2024, 5, 1), File.join(dir, 'in', p))
        end
        out = File.join(dir, 'package.zip')
        ok = system('zip', '-q', '-X', '-r', out, '.', chdir: File.join(dir, 'in'))
        raise 'the zip tool failed or is missing (Debian package zip)' unless ok

        File.binread(out)
      end
    end

    def self.target_of(slug, version) = "/files/#{slug}-#{version}.zip"

    # The packages the website serves: target => bytes.
    def self.packages
      MODS.flat_map do |slug, _, _, versions|
        versions.map { |version, files| [target_of(slug, version), zip(files)] }
      end.to_h
    end

    def self.version_entry(slug, version, files, package, day)
      entry = ->(platform) do
        { 'platform' => platform, 'name' => "#{slug}.zip", 'size' => package.bytesize,
          'sha256' => Digest::SHA256.hexdigest(package), 'url' => SITE + target_of(slug, version),
          'files' => files.map { |path, bytes| { 'path' => path, 'sha256' => Digest::SHA256.hexdigest(bytes) } } }
      end
      { 'version' => version, 'uploadedAt' => format('2024-05-%02dT12:00:00Z', day),
        'packages' => [entry.call('pc'), entry.call('android')] }
    end

    # The website's list (schema 4) with SITE where its address goes.
    def self.list(packages)
      mods = MODS.map do |slug, name, extra, versions|
        listed = versions.each_with_index.map do |(version, files), i|
          version_entry(slug, version, files, packages.fetch(target_of(slug, version)), 20 - i)
        end
        { 'slug' => slug, 'name' => name }.merge(extra).merge('versions' => listed)
      end
      JSON.generate('mods' => mods)
    end

    # What the website answers besides the list and the packages: target => [status, body].
    def self.answers
      {
        '/api/collections' => [200, JSON.generate('collections' => [
                                                             { 'slug' => 'starter', 'name' => 'Starter',
                                                               'mods' => [{ 'slug' => 'tidy', 'available' => true }] }
                                                           ])],
        '/api/mods/filters' => [200, JSON.generate('categories' => [], 'keywords' => [])],
        '/api/votes' => [200, JSON.generate('votes' => [])],
        '/api/mods/tidy?schema=4' => [200, JSON.generate('mod' => { 'description' => "# Tidy\n\nKeeps *things* tidy." })],
        '/api/mods/tidy/vote' => [200, JSON.generate('vote' => 'up', 'up' => 5)],
        '/thumbs/tidy.png' => [200, png],
        '/thumbs/maps.png' => [200, png],
        '/thumbs/Sounds%20%C3%89t%C3%A9.png' => [200, png]
      }
    end

    # The game folder before the library starts: relative path => bytes. World Maps 1.0 and Sounds 0.2
    # are in, Maps in a folder of other letter case; the install key is known.
    def self.seeded
      files = { 'Patch/Quillwork/Install.ini' => "key=#{KEY}\n" }
      MAPS_10.each { |path, bytes| files["Patch/#{path.sub('Maps/', 'MAPS/')}"] = bytes }
      SOUNDS_02.each { |path, bytes| files["Patch/#{path}"] = bytes }
      files
    end

    # The steps, in order: [name, topic, request, the event topic to drain for (or nil)]. A request of
    # :none sends no bytes at all.
    STEPS = [
      ['state', 'mods.state', :none, 'mods.fetched'],
      ['browse', 'mods.browse', nil, 'mods.pictures'],
      ['browse_pictured', 'mods.browse', { 'picks' => { 'platform' => 'any' } }, nil],
      ['describe', 'mods.describe', { 'id' => 'site:tidy' }, 'mods.described'],
      ['described', 'mods.describe', { 'id' => 'site:tidy' }, nil],
      ['install_tidy', 'mods.install', { 'ids' => ['site:tidy'] }, 'mods.installed'],
      ['install_maps', 'mods.install', { 'ids' => ['site:maps'] }, 'mods.installed'],
      ['install_sounds_running', 'mods.install', { 'ids' => ['site:sounds'], 'running' => ['SOUNDS'] },
       'mods.installed'],
      ['install_dots', 'mods.install', { 'ids' => ['site:dots'] }, nil],
      ['install_device', 'mods.install', { 'ids' => ['site:tools'] }, nil],
      ['state_installed', 'mods.state', :none, nil],
      ['vote', 'mods.vote', { 'id' => 'site:tidy', 'vote' => 'up' }, 'mods.voted'],
      ['vote_down', 'mods.vote', { 'id' => 'site:tidy', 'vote' => 'down' }, nil],
      ['ratings', 'mods.ratings', nil, nil],
      ['remove', 'mods.remove', { 'ids' => %w[site:tidy site:maps] }, nil],
      ['remove_bad', 'mods.remove', { 'ids' => 'site:tidy' }, nil],
      ['state_removed', 'mods.state', :none, nil]
    ].freeze

    # The files of the game folder the session checks at its end: relative path => bytes, or nil
    # for a file that must not be there.
    def self.files_after
      {
        'Patch/Tidy/main.rb' => nil,
        'Patch/MAPS/Maps.rb' => nil,
        'Patch/MAPS/world.txt' => nil,
        'Patch/MAPS/old.txt' => nil,
        'Patch/Sounds/Sounds.rb' => SOUNDS_02['Sounds/Sounds.rb'],
        'Patch/Dots./dots.rb' => nil,
        'Patch/Tools/tools.rb' => nil,
        'Patch/Quillwork/Waiting/Waiting.txt' => "mod\tSounds\t0.3\nfile\t0\tPatch/Sounds/Sounds.rb\n"
      }
    end

    # The day log's lines that the session compares: those after the marker the session writes
    # first, without their times, normalised, each once, sorted (the workers' lines interleave as
    # their threads run).
    MARKER = 'the mods session begins'

    def self.log_lines(text, game:, site:)
      lines = text.force_encoding('UTF-8').split("\r\n").map { |l| l[10..] || '' }
      at = lines.index { |l| l.end_with?(MARKER) }
      return [] unless at

      lines[(at + 1)..].map { |l| normalise_text(l.tr('\\', '/'), game: game.tr('\\', '/'), site: site) }.uniq.sort
    end

    def self.normalise_text(text, game:, site:)
      out = text.gsub(site, '<site>').gsub(game, '<game>')
      out = out.gsub(game.tr('/', '\\'), '<game>') if game.include?('/')
      names = THUMBNAILS.to_h { |target| [Digest::SHA256.hexdigest(site + target)[0, 16], target] }
      out = out.gsub(/(Thumbnails[\\\/])([0-9a-f]{16})\.png/) { "#{$1}#{names[$2] ? "<#{names[$2]}>" : $2}.png" }
      out == 'pc' || out == 'android' ? '<platform>' : out
    end

    # The bytes both sides compare: Marshal 4.8 as the library writes it, with every repeated Hash key
    # a link to the first key of that text (Ruby's own Marshal.dump links keys by object, which
    # depends on how the String was made), and no other links. GameMarshal.cpp's Encode is its twin.
    class Canonical
      def self.dump(value) = new.tap { |c| c.write(value, key: false) }.out

      attr_reader :out

      def initialize
        @out = "\x04\x08".b
        @symbols = []
        @keys = {}
        @objects = 0
      end

      def long(n)
        if n.zero? then @out << 0
        elsif n.positive? && n < 123 then @out << (n + 5)
        elsif n.negative? && n > -124 then @out << ((n - 5) & 0xff)
        else
          bytes = []
          rest = n
          4.times do
            bytes << (rest & 0xff)
            rest >>= 8
            break if (n >= 0 && rest.zero?) || (n.negative? && rest == -1)
          end
          @out << (n >= 0 ? bytes.size : 256 - bytes.size) << bytes.pack('C*')
        end
      end

      def bytes(text)
        long(text.bytesize)
        @out << text.b
      end

      def symbol(name)
        if (at = @symbols.index(name))
          @out << ';'
          long(at)
        else
          @symbols << name
          @out << ':'
          bytes(name)
        end
      end

      def string(text)
        @objects += 1
        return (@out << '"') && bytes(text) if text.encoding == Encoding::BINARY

        @out << 'I"'
        bytes(text)
        long(1)
        if [Encoding::UTF_8, Encoding::US_ASCII].include?(text.encoding)
          symbol('E')
          @out << (text.encoding == Encoding::UTF_8 ? 'T' : 'F')
        else
          symbol('encoding')
          @objects += 1
          @out << '"'
          bytes(text.encoding.name)
        end
      end

      def write(value, key:)
        case value
        when nil then @out << '0'
        when true then @out << 'T'
        when false then @out << 'F'
        when Integer
          raise ArgumentError, "no canonical form for #{value}" unless value.between?(-(1 << 30), (1 << 30) - 1)

          @out << 'i'
          long(value)
        when String
          identity = [value.encoding.name, value.b]
          if key && @keys.key?(identity)
            @out << '@'
            long(@keys[identity])
          else
            @keys[identity] = @objects if key
            string(value)
          end
        when Array
          @objects += 1
          @out << '['
          long(value.size)
          value.each { |v| write(v, key: false) }
        when Hash
          @objects += 1
          @out << '{'
          long(value.size)
          value.each do |k, v|
            write(k, key: true)
            write(v, key: false)
          end
        else raise ArgumentError, "no canonical form for a #{value.class}"
        end
      end
    end

    def self.normalise(value, game:, site:)
      case value
      when String
        text = normalise_text(value.dup.force_encoding('UTF-8'), game: game, site: site)
        text.force_encoding(value.encoding)
      when Array then value.map { |v| normalise(v, game: game, site: site) }
      when Hash then value.to_h { |k, v| [normalise(k, game: game, site: site), normalise(v, game: game, site: site)] }
      else value
      end
    end
  end
end
