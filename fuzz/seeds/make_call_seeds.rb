# Makes the seeds of fuzz_call: one request a topic, byte 0 the topic's place in the handshake's list
# (read from the built library), byte 1 a reply buffer of 64 KiB, then the request dumped by Ruby's Marshal.
#   QW_LIB=build/libquillwork.so ruby fuzz/seeds/make_call_seeds.rb
require 'tmpdir'
require_relative '../../e2e/game'

REQUESTS = {
  'batch' => [['ui.text.wrap', [0, 5, 'aaa bbb cc']], ['text.find', %w[abc b]]],
  'log.write' => ['12:00:00', 'a line'],
  'ini.write' => ['a.ini', { 'k' => 'v' }],
  'ini.read' => ['a.ini'],
  'text.match' => ['ab', %w[abc xyz]],
  'text.find' => ['hello', 'l'],
  'ui.glyphs' => { 'key' => 3, 'name' => 'f', 'size' => 8, 'bold' => false, 'widths' => { 97 => 5 } },
  'ui.text.cut' => [0, 8, 'hello world', ''],
  'ui.text.log' => [0, 12, [['Name: ', 'hello there']]],
  'ui.text.runs' => [0, nil, "\\C[2]red\\C[0]"],
  'ui.tick' => { 'buttons' => 0, 'extra_buttons' => 0, 'input' => { 'device' => { 'keys' => [] } } },
  'keys.names' => [65, 13],
  'ui.picture.scale' => [[640, 480], [100, 50]],
  'notices.toast' => { 'text' => 'hi' }
}.freeze

dir = Dir.mktmpdir('qw-seeds-')
game = QW::Game.new(dir, ENV.fetch('QW_LIB')).load
topics = game.open.value['value']['topics']
out = File.join(__dir__, 'fuzz_call')
REQUESTS.each do |topic, request|
  index = topics.index(topic) or next
  File.binwrite(File.join(out, topic.tr('.', '_')), [index, 255].pack('CC') + Marshal.dump(request))
end
