# The start functions: the first log lines once per process, other days' logs
# deleted, no game window outside Windows, and the Android crypto set-up.
require_relative 'harness'

class TestStart < Minitest::Test
  include QW::Scenarios

  # The crypto library of this machine's own architecture.
  def crypto
    found = Dir.glob(File.join(RbConfig::CONFIG['archlibdir'], 'libcrypto.so*')).min
    found or flunk "no libcrypto in #{RbConfig::CONFIG['archlibdir']}"
  end

  def started_lines(log) = log.grep(/\A--- Quillwork .* started ---\z/)

  def test_qw_start_writes_the_first_lines_once_and_finds_no_window_here
    in_game do |game|
      assert_equal 0, game.start
      assert_equal 0, game.start
      # The one-time start-up is shared: the Android start only sets up crypto now.
      assert_equal 1, game.start_android(File.dirname(game.library), crypto)
      log = game.day_log(until_seen: /\Acrypto: /)
      assert_equal 1, started_lines(log).size, log.inspect
      assert_equal log.first, started_lines(log).first
    end
  end

  def test_start_deletes_the_day_logs_of_other_days_only
    in_game(load: false) do |game|
      today = Time.now.utc.strftime('%Y-%m-%d')
      logs = game.path('Logs')
      FileUtils.mkdir_p(logs)
      others = ['Quillwork 2023-01-01.log', 'Quillwork 2099-01-01.log']
      kept = ['Quillwork 2023-1-01.log', 'quillwork 2023-01-01.log', 'Quillwork 2023-01-01.log.bak', 'notes.txt']
      (others + kept).each { |name| File.write(File.join(logs, name), 'old') }
      File.binwrite(File.join(logs, "Quillwork #{today}.log"), "00:00:01  earlier today\r\n")
      game.load
      game.start
      log = game.day_log(until_seen: /log\(s\) of earlier days/)
      assert_equal ['earlier today', started_lines(log).first, 'deleted 2 log(s) of earlier days'], log.first(3)
      assert_equal (kept + ["Quillwork #{today}.log"]).sort, Dir.children(logs).sort
    end
  end

  def test_android_start_answers_1_once_the_crypto_library_is_loaded
    in_game do |game|
      ENV['SSL_CERT_DIR'] = game.path('certs')
      assert_equal 1, game.start_android(File.dirname(game.library), crypto)
      assert_equal 1, game.start_android(File.dirname(game.library), '/no/such/lib.so')
      log = game.day_log(until_seen: /\Acrypto: /)
      assert_equal 1, started_lines(log).size
      assert_equal ["crypto: loaded #{crypto}; SSL_CERT_DIR stays #{game.path('certs')}"], log.grep(/\Acrypto: /)
    end
  end

  def test_a_failed_crypto_set_up_never_answers_1_and_is_reported_at_the_next_drain
    in_game do |game|
      ENV.delete('SSL_CERT_DIR')
      assert_equal 0, game.start_android(File.dirname(game.library), '/no/such/lib.so')
      assert_equal 0, game.start_android(File.dirname(game.library), '/no/such/lib.so')
      ctx = game.open_context
      game.drain(ctx, 1)
      log = game.day_log(until_seen: /\Acaught /)
      report = log.grep(/\Acaught /)
      assert_equal 1, report.size, log.inspect
      assert_match(/\Acaught 2 error\(s\) in the DLL's exports or window procedure, and the game ran on; the last, in qw_start_android: runtime_error: .*no\/such\/lib\.so/,
                   report.first)
      game.drain(ctx, 2)
      assert_equal 1, game.day_log.grep(/\Acaught /).size

      # The set-up is tried again and answers 1 once it succeeds.
      assert_equal 1, game.start_android(File.dirname(game.library), crypto)
      log = game.day_log(until_seen: /\Acrypto: /)
      assert_equal 1, started_lines(log).size
      folders = ['/apex/com.android.conscrypt/cacerts', '/system/etc/security/cacerts']
      if folders.none? { |f| File.directory?(f) }
        assert_equal ["crypto: loaded #{crypto}; none of #{folders.join(', ')} holds certificates, so HTTPS fails"],
                     log.grep(/\Acrypto: /)
      else
        assert_equal 1, log.grep(/\Acrypto: loaded /).size
      end
    end
  end
end
