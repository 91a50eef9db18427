# Shared helper of the end-to-end tests: it plays the game's side against the
# built library (QW::Game, in game.rb). Each scenario runs in a process of its
# own (a fork that has not loaded the library yet), so the library's
# process-wide state (start-up, folders, the day log) is fresh for it:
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
require 'minitest/autorun'
require 'tmpdir'
require_relative 'game'

module QW
  LIB = ENV.fetch('QW_LIB') { abort 'QW_LIB must name the built libquillwork.so' }
  ENV['TZ'] ||= 'UTC'

  # Runs each scenario in a child process with a fresh game folder; a failed
  # assertion or an error in the child fails the test in the parent. The
  # folder is removed by the parent once the child has ended, so the
  # library's log thread never writes into a folder being removed.
  module Scenarios
    def in_game(load: true)
      dir = Dir.mktmpdir('qw-e2e-')
      reader, writer = IO.pipe
      pid = fork do
        reader.close
        outcome = begin
          game = Game.new(File.realpath(dir), LIB)
          game.load if load
          yield game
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
      FileUtils.remove_entry(dir, true)
      flunk "the game process ended with #{status.inspect} before reporting" if report.empty?

      outcome = Marshal.load(report)
      return if outcome.first == :ok

      _, kind, message, trace = outcome
      skip message if kind == 'Minitest::Skip'
      raise Minitest::Assertion, "#{kind}: #{message}\n    #{trace.first(8).join("\n    ")}" if kind =~ /Assertion/

      raise RuntimeError, "#{kind}: #{message}\n    #{trace.first(8).join("\n    ")}"
    end

    # An error envelope as Marshal.load gives it.
    def error_envelope(code, text) = { 'ok' => false, 'error' => code, 'text' => text }

    def ok_envelope(value) = { 'ok' => true, 'value' => value }

    # Drains frames until an event of `topic` comes (the background workers answer in their time);
    # answers every event drained.
    def drain_until(game, ctx, topic, wait: 15)
      deadline = Time.now + wait
      seen = []
      frame = 0
      loop do
        seen.concat(game.events(ctx, frame += 1))
        return seen if seen.any? { |t, _| t == topic }
        flunk "no #{topic} within #{wait} s: #{seen.inspect}" if Time.now > deadline

        sleep 0.02
      end
    end
  end
end
