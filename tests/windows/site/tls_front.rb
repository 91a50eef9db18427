# The TLS side of the Windows build's test website. Wine has no TLS server
# (its Schannel only connects), so the website a Windows test program serves
# speaks plain HTTP on 127.0.0.1, and this native process stands in front of
# it: it makes the test CA and the website's certificates, and for each
# website that asks puts a TLS listener on 127.0.0.1 whose connections it
# passes on to the website's plain port byte for byte, a closed or reset
# connection included.
#
# Usage: ruby tls_front.rb FOLDER
# Writes FOLDER/ca.der (the CA the test prefix trusts), then prints the port
# of its control listener and keeps serving until its standard input ends.
# A website connects to the control port and sends "trusted PORT" or
# "untrusted PORT" (its plain port); the answer is the port of its TLS
# listener, kept until the website ends the control connection. Untrusted
# certificates come from a CA nobody trusts.
require 'openssl'
require 'socket'

folder = ARGV.fetch(0)

def key
  OpenSSL::PKey::RSA.new(2048)
end

def certificate(subject, key, issuer, issuer_key, serial, authority:)
  cert = OpenSSL::X509::Certificate.new
  cert.version = 2
  cert.serial = serial
  cert.subject = OpenSSL::X509::Name.parse(subject)
  cert.issuer = issuer ? issuer.subject : cert.subject
  cert.public_key = key
  cert.not_before = Time.now - 3600
  cert.not_after = Time.now + 2 * 86_400
  extensions = OpenSSL::X509::ExtensionFactory.new
  extensions.subject_certificate = cert
  extensions.issuer_certificate = issuer || cert
  if authority
    cert.add_extension(extensions.create_extension('basicConstraints', 'CA:TRUE', true))
    cert.add_extension(extensions.create_extension('keyUsage', 'keyCertSign,cRLSign', true))
  else
    cert.add_extension(extensions.create_extension('basicConstraints', 'CA:FALSE', true))
    cert.add_extension(extensions.create_extension('keyUsage', 'digitalSignature,keyEncipherment', true))
    cert.add_extension(extensions.create_extension('extendedKeyUsage', 'serverAuth'))
    cert.add_extension(extensions.create_extension('subjectAltName', 'IP:127.0.0.1,DNS:localhost'))
  end
  cert.add_extension(extensions.create_extension('subjectKeyIdentifier', 'hash'))
  cert.sign(issuer_key || key, OpenSSL::Digest.new('SHA256'))
  cert
end

# The CA the prefix trusts and its website certificate; another CA signs the
# certificate of the untrusted websites, for the same names.
contexts = {}
{ 'trusted' => [1, 'Quillwork Test CA'], 'untrusted' => [2, 'Quillwork Other CA'] }.each do |name, (serial, ca_name)|
  ca_key = key
  ca = certificate("/CN=#{ca_name}", ca_key, nil, nil, serial, authority: true)
  site_key = key
  site = certificate('/CN=127.0.0.1', site_key, ca, ca_key, serial + 10, authority: false)
  context = OpenSSL::SSL::SSLContext.new
  context.cert = site
  context.key = site_key
  context.extra_chain_cert = [ca]
  contexts[name] = context
  File.binwrite(File.join(folder, 'ca.der'), ca.to_der) if name == 'trusted'
end

def quietly
  yield
rescue StandardError
  nil
end

# Resets a socket: closed with no orderly end, as the website resets its own.
def reset(socket)
  quietly { socket.setsockopt(Socket::SOL_SOCKET, Socket::SO_LINGER, [1, 0].pack('ii')) }
  quietly { socket.close }
end

# One TLS connection: the handshake, then both directions passed on.
def pass_on(raw, context, port)
  tls = OpenSSL::SSL::SSLSocket.new(raw, context)
  begin
    tls.accept
  rescue StandardError
    reset(raw)
    return
  end
  # The website hears of a connection once it brings a request: one the
  # client dropped after the handshake (its check of the certificate failed)
  # never reaches it.
  first = begin
    tls.readpartial(65_536)
  rescue StandardError
    nil
  end
  unless first
    reset(raw)
    return
  end
  plain = TCPSocket.new('127.0.0.1', port)
  upward = Thread.new do
    plain.write(first)
    loop { plain.write(tls.readpartial(65_536)) }
  rescue EOFError
    quietly { plain.close_write }
  rescue StandardError
    reset(plain)
  end
  begin
    loop { tls.write(plain.readpartial(65_536)) }
  rescue EOFError
    quietly { tls.stop }
    quietly { raw.close_write }
    upward.join(10)
    quietly { raw.close }
  rescue StandardError
    reset(raw)
  end
  upward.kill
  quietly { plain.close }
rescue StandardError
  reset(raw)
end

# One website: its TLS listener lives as long as its control connection.
def front(control, contexts)
  security, port = control.gets.to_s.split
  context = contexts.fetch(security)
  listener = TCPServer.new('127.0.0.1', 0)
  control.puts(listener.addr[1])
  control.flush
  acceptor = Thread.new do
    loop do
      raw = listener.accept
      Thread.new { pass_on(raw, context, Integer(port)) }
    end
  rescue StandardError
    nil
  end
  control.read
ensure
  quietly { listener&.close }
  acceptor&.join(2)
  quietly { control.close }
end

controls = TCPServer.new('127.0.0.1', 0)
Thread.new do
  loop do
    control = controls.accept
    Thread.new { quietly { front(control, contexts) } }
  end
end
$stdout.puts(controls.addr[1])
$stdout.flush
$stdin.read
