# The game's side of the updates that wait for its next start: what the game's loader script does
# with Patch/Quillwork/Waiting/Waiting.txt before the mods load. Each block of the list, in order:
# its "file" lines put the numbered files at their paths (folders made, files replaced), its
# "remove" lines delete their files, and then the block is cleared from the list with its numbered
# files, so a block is applied once. Paths outside Patch are passed over.
require 'fileutils'

module QW
  module WaitingLoader
    module_function

    # Applies the list under the game folder `root`; answers the [name, version] of each block applied.
    def apply(root)
      folder = File.join(root, 'Patch', 'Quillwork', 'Waiting')
      list = File.join(folder, 'Waiting.txt')
      return [] unless File.file?(list)

      lines = lines_of(File.binread(list))
      applied = []
      until lines.empty?
        start = lines.index { |line| mod_line?(line) }
        break if start.nil?

        finish = (start + 1...lines.size).find { |i| mod_line?(lines[i]) } || lines.size
        block = lines[start...finish]
        applied << apply_block(root, folder, block)
        lines = lines[0...start] + lines[finish..]
        numbers = numbers_of(block)
        write_list(list, lines)
        numbers.each { |n| FileUtils.rm_f(File.join(folder, n)) }
      end
      File.delete(list) if lines.empty? && File.file?(list)
      applied
    end

    def lines_of(bytes)
      bytes = bytes.b
      bytes = bytes.byteslice(3..) if bytes.start_with?("\xEF\xBB\xBF".b)
      lines = bytes.split(/\r\n|\n|\r/n, -1)
      lines.pop if lines.last == ''
      lines
    end

    def fields_of(line)
      line.split("\t".b, -1)
    end

    def mod_line?(line)
      fields = fields_of(line)
      fields.size == 3 && fields[0] == 'mod'.b
    end

    def numbers_of(block)
      block.map { |line| fields_of(line) }
           .select { |f| f.size == 3 && f[0] == 'file'.b && f[1].match?(/\A[0-9]+\z/n) }
           .map { |f| f[1] }
    end

    def inside_patch?(path)
      parts = path.split('/')
      parts.first == 'Patch' && parts.size > 1 && parts.none? { |p| p.empty? || p == '..' || p == '.' }
    end

    def apply_block(root, folder, block)
      mod = fields_of(block.first)
      block.drop(1).each do |line|
        fields = fields_of(line)
        if fields.size == 3 && fields[0] == 'file'.b && fields[1].match?(/\A[0-9]+\z/n)
          path = fields[2].dup.force_encoding(Encoding::UTF_8)
          source = File.join(folder, fields[1])
          next unless inside_patch?(path) && File.file?(source)

          target = File.join(root, path)
          FileUtils.mkdir_p(File.dirname(target))
          File.binwrite(target, File.binread(source))
        end
      end
      block.drop(1).each do |line|
        fields = fields_of(line)
        next unless fields.size == 2 && fields[0] == 'remove'.b

        path = fields[1].dup.force_encoding(Encoding::UTF_8)
        target = File.join(root, path)
        File.delete(target) if inside_patch?(path) && File.file?(target)
      end
      [mod[1].dup.force_encoding(Encoding::UTF_8), mod[2].dup.force_encoding(Encoding::UTF_8)]
    end

    def write_list(list, lines)
      temporary = "#{list}.tmp"
      File.binwrite(temporary, lines.map { |line| line + "\n".b }.join)
      File.rename(temporary, list)
    end
  end
end
