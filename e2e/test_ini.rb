# The scripts' ini files through ini.read and ini.write.
require_relative 'harness'

class TestIni < Minitest::Test
  include QW::Scenarios

  def test_written_pairs_read_back_in_order_from_plain_utf8_lines
    in_game do |game|
      game.start
      ctx = game.open_context
      pairs = { 'name' => "Ren\u00e9", 'text' => "line one\r\nline two", "\u6771" => 'x=y' }
      assert_equal ok_envelope(true), game.call(ctx, 'ini.write', ['Save/Options/opts.ini', pairs]).value
      assert_equal "name=Ren\u00e9\ntext=line one  line two\n\u6771=x=y\n".b,
                   File.binread(game.path('Save/Options/opts.ini'))
      read = game.value_of(ctx, 'ini.read', ['Save/Options/opts.ini'])
      assert_equal({ 'name' => "Ren\u00e9", 'text' => 'line one  line two', "\u6771" => 'x=y' }, read)
      assert_equal [Encoding::UTF_8], (read.keys + read.values).map(&:encoding).uniq
      refute File.exist?(game.path('Save/Options/opts.ini.tmp'))
    end
  end

  def test_files_other_editors_made_are_read_by_their_marks
    in_game do |game|
      game.start
      ctx = game.open_context
      File.binwrite(game.path('le.ini'), "\xFF\xFE".b + "a=1\r\n[x]\r\nb = \u00e9 \r\n".encode('UTF-16LE').b)
      File.binwrite(game.path('be.ini'), "\xFE\xFF".b + "a=1\nb=\u00e9".encode('UTF-16BE').b)
      File.binwrite(game.path('bom.ini'), "\xEF\xBB\xBFa=1\nb=\u00e9".b)
      File.binwrite(game.path('latin1.ini'), "a=1\nb=\xE9".b)
      %w[le.ini be.ini bom.ini latin1.ini].each do |name|
        assert_equal({ 'a' => '1', 'b' => "\u00e9" }, game.value_of(ctx, 'ini.read', [name]), name)
      end
      File.binwrite(game.path('ff.ini'), "\xFF".b)
      assert_equal({}, game.value_of(ctx, 'ini.read', ['ff.ini']))
      assert_equal({}, game.value_of(ctx, 'ini.read', ['none/such.ini']))
    end
  end

  def test_what_cannot_be_read_answers_nothing_and_is_never_written_over
    in_game do |game|
      game.start
      ctx = game.open_context
      Dir.mkdir(game.path('dir.ini'))
      assert game.call(ctx, 'ini.read', ['dir.ini']).empty?
      File.symlink('loop.ini', game.path('loop.ini'))
      assert_equal ok_envelope(false), game.call(ctx, 'ini.write', ['loop.ini', { 'a' => '1' }]).value
      assert_equal 'loop.ini', File.readlink(game.path('loop.ini'))
      log = game.day_log(until_seen: /did not write/)
      assert log.any? { |l| l.start_with?('could not read dir.ini: ') }, log.inspect
      assert_includes log, 'did not write loop.ini: it exists but could not be read, so it keeps what it holds'
    end
  end

  def test_paths_lie_under_the_game_folder_even_before_the_start
    in_game do |game|
      ctx = game.open_context
      Dir.chdir(Dir.tmpdir)
      assert_equal ok_envelope(true), game.call(ctx, 'ini.write', ['Logs/../here.ini', { 'k' => 'v' }]).value
      assert_equal "k=v\n", File.read(game.path('here.ini'))
    end
  end

  def test_bad_ini_requests_are_refused_with_their_texts
    in_game do |game|
      ctx = game.open_context
      File.write(game.path('kept.ini'), "old=1\n")
      {
        ['ini.read', nil] => 'Expected an Array, found nil.',
        ['ini.read', []] => 'A read is [path].',
        ['ini.read', ['a', 'b']] => 'A read is [path].',
        ['ini.read', ['']] => 'The path is empty.',
        ['ini.read', [3]] => 'Expected a String, found an Integer.',
        ['ini.write', { 'a' => 1 }] => 'Expected an Array, found a Hash.',
        ['ini.write', ['kept.ini']] => 'A write is [path, {key => value}].',
        ['ini.write', ['', {}]] => 'The path is empty.',
        ['ini.write', ['kept.ini', []]] => 'Expected a Hash, found an Array.',
        ['ini.write', ['kept.ini', { 'ok' => '1', 'a=b' => '2' }]] => 'The key a=b is empty or holds = or a line break.',
        ['ini.write', ['kept.ini', { '' => '2' }]] => 'The key  is empty or holds = or a line break.',
        ['ini.write', ['kept.ini', { "a\nb" => '2' }]] => "The key a\nb is empty or holds = or a line break.",
        ['ini.write', ['kept.ini', { 'a' => 2 }]] => 'Expected a String, found an Integer.',
        ['ini.write', ['kept.ini', { 2 => 'a' }]] => 'Expected a String, found an Integer.',
        ['ini.write', ['kept.ini', { 'a' => "\xFF".b }]] => 'Expected a text String, found a binary String.'
      }.each do |(topic, request), text|
        assert_equal error_envelope('bad_request', text), game.call(ctx, topic, request).value, request.inspect
      end
      assert_equal "old=1\n", File.read(game.path('kept.ini'))
    end
  end
end
