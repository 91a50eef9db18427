# The mod website of the end-to-end tests: the program qw_e2e_site (QW_E2E_SITE, set by CTest) serving
# HTTPS on 127.0.0.1 under the name localhost, told what to answer through a folder:
#
#   site = QW::ModsSite.new(game.path('site'))
#   site.serve('/api/mods?schema=4' => { 'body' => list })
#   site.trusted!            # HRG_MODS_SITE and SSL_CERT_FILE, before the library loads
#   game.load
#   ...
#   site.requests            # every request received, as {"method", "target", "authorization"}
#
# The program ends with the scenario's process, when its standard input closes.
require 'json'
require 'digest'
require 'fileutils'

module QW
  class ModsSite
    PROGRAM = ENV.fetch('QW_E2E_SITE') { abort 'QW_E2E_SITE must name the built qw_e2e_site' }
    LIST = '/api/mods?schema=4'

    attr_reader :base, :ca

    def initialize(folder)
      @folder = folder
      FileUtils.mkdir_p(folder)
      @answers = {}
      @io = IO.popen([PROGRAM, folder], 'r+')
      @base = @io.gets&.chomp
      @ca = @io.gets&.chomp
      raise 'the test website did not start' if @base.nil? || @ca.nil?
    end

    # A website in the folder beside the game's own (its name ending in "-site").
    def self.beside(game) = new(File.join(File.dirname(game.root), "#{File.basename(game.root)}-site"))

    # Points the library at this website, loads and starts the game and yields this website and a new
    # context; the caller stops the website.
    def start_game(game)
      trusted!
      game.load
      game.start
      yield self, game.open_context
    end

    # Points the library at this website; call before the library loads.
    def trusted!
      ENV['HRG_MODS_SITE'] = @base
      ENV['SSL_CERT_FILE'] = @ca
      ENV.delete('SSL_CERT_DIR')
    end

    # Adds answers by target: {"status", "body", "location"}; waits until the program has read them.
    def serve(answers)
      @answers.merge!(answers)
      File.binwrite(File.join(@folder, 'answers.json.tmp'), JSON.generate(@answers))
      File.rename(File.join(@folder, 'answers.json.tmp'), File.join(@folder, 'answers.json'))
      sleep 0.05
    end

    def url(target) = @base + target

    # Lets the answers held under `name` go.
    def release(name)
      @released = (@released || []) | [name]
      File.binwrite(File.join(@folder, 'released.json.tmp'), JSON.generate(@released))
      File.rename(File.join(@folder, 'released.json.tmp'), File.join(@folder, 'released.json'))
    end

    def requests
      file = File.join(@folder, 'requests.jsonl')
      File.exist?(file) ? File.readlines(file).map { |l| JSON.parse(l) } : []
    end

    def stop
      @io.close
    end

    # A list of the website (schema 4) for the Android player, the platform of the POSIX build, of mods given as
    # {slug:, name:, tag:, versions: [{version:, files: {path => bytes}, package:, url:, extra:}]}, newest
    # first; `extra` adds keys to the version ("requires", "conflicts", "loadAfter", "saveSafety" ...).
    def self.list_of(mods)
      JSON.generate('mods' => mods.map do |mod|
        versions = mod[:versions].each_with_index.map do |v, i|
          package = v[:package] || 'zip'
          { 'version' => v[:version], 'uploadedAt' => format('2024-05-%02dT12:00:00Z', 28 - i),
            'packages' => [{ 'platform' => 'android', 'name' => "#{mod[:slug]}.zip", 'size' => package.bytesize,
                             'sha256' => Digest::SHA256.hexdigest(package),
                             'url' => v[:url] || 'https://example.invalid/p.zip',
                             'files' => v[:files].map { |path, bytes| { 'path' => path, 'sha256' => Digest::SHA256.hexdigest(bytes) } } }] }
            .merge(v[:extra] || {})
        end
        one = { 'slug' => mod[:slug], 'name' => mod[:name], 'versions' => versions }
        one['tag'] = mod[:tag] if mod[:tag]
        one
      end)
    end
  end
end
