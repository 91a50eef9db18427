# Plays the game's side against the built library and tells in plain words
# what happens: start, handshake, a few topics, a drain, and the day log the
# library wrote. Run by `make demo` as: ruby demo/demo.rb BUILD_FOLDER
require 'tmpdir'
require_relative '../e2e/game'

build = ARGV.fetch(0, 'build')
lib = File.join(build, 'libquillwork.so')
abort "demo: there is no #{lib}; build first (make demo does)" unless File.exist?(lib)
ENV['TZ'] ||= 'UTC'

def say(text = '') = puts(text)
def step(number, text) = puts("\n#{number}. #{text}")
def show(value) = value.inspect

Dir.mktmpdir('quillwork-demo-') do |dir|
  game = QW::Game.new(File.realpath(dir), File.expand_path(lib)).load
  say 'Quillwork demo: this script plays the game and calls the library the way its scripts do.'
  say "The game's folder is #{game.root}; the library sits in Patch/Quillwork, where a game keeps it."

  step 1, 'The game starts the library with qw_start.'
  started = game.start
  say "   qw_start answered #{started}: #{started == 1 ? 'the game window is hooked' : 'there is no game window to hook here (that happens on Windows and under Wine)'}."

  step 2, 'The scripts open a bridge context (the handshake, bridge version 1).'
  hello = game.open.value['value']
  ctx = hello['context']
  say "   The library speaks bridge #{hello['bridge']}, build #{hello['build']}, and opened context #{ctx}."
  say "   It offers #{hello['topics'].size} topics: #{hello['topics'].join(', ')}."
  say '   A handshake in bridge version 2 is refused:'
  say "   #{show(game.open(2).value)}"

  step 3, 'The scripts keep their options in an ini file (ini.write, then ini.read).'
  options = { 'volume' => '80', 'language' => "fran\u00e7ais", 'note' => "two\nlines" }
  written = game.value_of(ctx, 'ini.write', ['Save/options.ini', options])
  say "   ini.write Save/options.ini #{show(options)} answered #{written}."
  say "   The file now holds: #{show(File.read(game.path('Save/options.ini')))}"
  say "   ini.read gives back: #{show(game.value_of(ctx, 'ini.read', ['Save/options.ini']))}"

  step 4, 'Requests the library refuses come back as error envelopes, and the game runs on.'
  say "   ini.read with no path:     #{show(game.call(ctx, 'ini.read', []).value)}"
  say "   a key holding \"=\":         #{show(game.call(ctx, 'ini.write', ['a.ini', { 'a=b' => '1' }]).value)}"
  say "   a topic that does not exist: #{show(game.call(ctx, 'no.such.topic', nil).value)}"

  step 5, 'A batch runs several requests in one call and names the ones that failed.'
  batch = [['log.write', ['12:00:00', 'the scripts say hello']], ['ini.read', []]]
  say "   batch #{show(batch)}"
  say "   answered #{show(game.value_of(ctx, 'batch', batch))}"

  step 6, 'A reply bigger than the scripts\' buffer is parked and handed over by qw_reply.'
  game.value_of(ctx, 'ini.write', ['big.ini', { 'text' => 'x' * 200 }])
  parked = game.call(ctx, 'ini.read', ['big.ini'], size: 16)
  say "   qw_call with a 16-byte buffer answered #{parked.result}: the reply is #{-parked.result} bytes and waits."
  taken = game.reply(ctx, size: -parked.result)
  say "   qw_reply with a buffer of #{-parked.result} bytes took it: #{taken.result} bytes, #{show(taken.value)[0, 60]}..."

  step 7, 'Once a frame the scripts drain the events the library queued for them.'
  if hello['topics'].include?('ui.tick')
    device = { 'mouse' => [120, 80, 640, 480], 'keys' => [], 'wheel' => 1 }
    game.call(ctx, 'ui.tick', { 'buttons' => 0, 'extra_buttons' => 0, 'input' => { 'device' => device } })
    say "   ui.tick with the pointer at 120,80 and one wheel notch, then qw_drain for frame 1:"
  else
    say '   qw_drain for frame 1:'
  end
  events = game.events(ctx, 1)
  say(events.empty? ? '   no event was waiting.' : events.map { |topic, payload| "   #{topic}: #{show(payload)}" })

  step 8, "The library's day log, #{File.basename(Dir.glob(game.path('Logs/*.log')).first.to_s)}:"
  game.call(ctx, 'log.flush', nil)
  game.day_log(until_seen: /the scripts say hello/).each { |line| say "   #{line}" }
end
