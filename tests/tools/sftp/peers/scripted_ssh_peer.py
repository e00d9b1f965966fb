# A small SSH server that follows a script, for the client's protocol edge cases. It speaks the client's one
# algorithm set (ecdh-sha2-nistp256, rsa-sha2-256, aes128-ctr, hmac-sha2-256) with a fresh RSA host key, then
# answers each message of the client from SCRIPT, which the test sets before this file runs:
#   SCRIPT = {message type: [reply, reply, ...]}, one reply per message of that type, in order; a reply is a list
#   of payloads (bytes). A payload starting with b'CORRUPT' is sent with one ciphertext byte changed (the rest of
#   the payload follows the marker). Message types without (more) replies get the default answer: SERVICE_ACCEPT,
#   USERAUTH_SUCCESS, CHANNEL_OPEN_CONFIRMATION (our channel 7, window WINDOW, maximum packet 32768),
#   CHANNEL_SUCCESS; nothing for the others.
# Optional: VERSION (our identification line), BEFORE_NEWKEYS (payloads sent before our NEWKEYS), WINDOW.
# Announces the port and the host-key fingerprint, then "got <type> <hex of payload>" for every client message
# after NEWKEYS, so the test can check what the client sent.
import base64, hashlib, hmac, os, socket, struct
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

VERSION = globals().get('VERSION', b'SSH-2.0-ScriptedPeer')
BEFORE_NEWKEYS = globals().get('BEFORE_NEWKEYS', [])
WINDOW = globals().get('WINDOW', 2097152)

host = rsa.generate_private_key(public_exponent=65537, key_size=2048)
nums = host.public_key().public_numbers()


def u32(v):
    return struct.pack('>I', v)


def string(b):
    return u32(len(b)) + b


def mpint(n):
    if n == 0:
        return u32(0)
    b = n.to_bytes((n.bit_length() + 8) // 8, 'big')
    return string(b)


host_blob = string(b'ssh-rsa') + mpint(nums.e) + mpint(nums.n)
announce_fp = 'SHA256:' + base64.b64encode(hashlib.sha256(host_blob).digest()).decode().rstrip('=')


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.send_seq = 0
        self.recv_seq = 0
        self.enc = None

    def recvn(self, n):
        data = b''
        while len(data) < n:
            more = self.sock.recv(n - len(data))
            if not more:
                raise OSError('closed')
            data += more
        return data

    def send(self, payload):
        corrupt = payload.startswith(b'CORRUPT')
        if corrupt:
            payload = payload[len(b'CORRUPT'):]
        block = 16 if self.enc else 8
        pad = block - ((len(payload) + 5) % block)
        if pad < 4:
            pad += block
        packet = u32(len(payload) + pad + 1) + bytes([pad]) + payload + os.urandom(pad)
        if self.enc:
            mac = hmac.new(self.enc['mac_s'], u32(self.send_seq) + packet, hashlib.sha256).digest()
            packet = bytearray(self.enc['out'].update(packet))
            if corrupt:
                packet[len(packet) - 1] ^= 0x01
            packet = bytes(packet) + mac
        self.sock.sendall(packet)
        self.send_seq = (self.send_seq + 1) & 0xFFFFFFFF

    def receive(self):
        block = 16 if self.enc else 8
        first = self.recvn(block)
        if self.enc:
            first = self.enc['in'].update(first)
        length = struct.unpack('>I', first[:4])[0]
        rest = self.recvn(length + 4 - block)
        if self.enc:
            mac = self.recvn(32)
            rest = self.enc['in'].update(rest)
            if hmac.new(self.enc['mac_c'], u32(self.recv_seq) + first + rest, hashlib.sha256).digest() != mac:
                raise OSError('bad mac from client')
        packet = first + rest
        self.recv_seq = (self.recv_seq + 1) & 0xFFFFFFFF
        return packet[5:5 + length - packet[4] - 1]


def read_string(buf, pos):
    n = struct.unpack('>I', buf[pos:pos + 4])[0]
    return buf[pos + 4:pos + 4 + n], pos + 4 + n


def serve(sock):
    c = Conn(sock)
    sock.sendall(VERSION + b'\r\n')
    line = b''
    while not line.endswith(b'\r\n'):
        line += c.recvn(1)
    v_c = line[:-2]
    i_c = c.receive()
    names = ['ecdh-sha2-nistp256', 'rsa-sha2-256', 'aes128-ctr', 'aes128-ctr', 'hmac-sha2-256', 'hmac-sha2-256',
             'none', 'none', '', '']
    i_s = b'\x14' + os.urandom(16) + b''.join(string(n.encode()) for n in names) + b'\0' + u32(0)
    c.send(i_s)
    init = c.receive()
    q_c, _ = read_string(init, 1)
    ours = ec.generate_private_key(ec.SECP256R1())
    q_s = ours.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)
    peer = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), q_c)
    k = int.from_bytes(ours.exchange(ec.ECDH(), peer), 'big')
    h = hashlib.sha256(string(v_c) + string(VERSION) + string(i_c) + string(i_s) + string(host_blob) +
                       string(q_c) + string(q_s) + mpint(k)).digest()
    sig = host.sign(h, padding.PKCS1v15(), hashes.SHA256())
    c.send(b'\x1f' + string(host_blob) + string(q_s) + string(string(b'rsa-sha2-256') + string(sig)))
    for payload in BEFORE_NEWKEYS:
        c.send(payload)
    c.send(b'\x15')
    if c.receive() != b'\x15':
        raise OSError('no NEWKEYS from client')

    def derive(letter, size):
        return hashlib.sha256(mpint(k) + h + letter + h).digest()[:size]

    c.enc = {
        'out': Cipher(algorithms.AES(derive(b'D', 16)), modes.CTR(derive(b'B', 16))).encryptor(),
        'in': Cipher(algorithms.AES(derive(b'C', 16)), modes.CTR(derive(b'A', 16))).decryptor(),
        'mac_s': derive(b'F', 32),
        'mac_c': derive(b'E', 32),
    }
    defaults = {
        5: [b'\x06' + string(b'ssh-userauth')],
        50: [b'\x34'],
        90: [b'\x5b' + u32(0) + u32(7) + u32(WINDOW) + u32(32768)],
        98: [b'\x63' + u32(0)],
    }
    script = {t: list(replies) for t, replies in SCRIPT.items()}
    while True:
        payload = c.receive()
        kind = payload[0]
        announce('got %d %s' % (kind, payload.hex()))
        replies = script.get(kind)
        reply = replies.pop(0) if replies else defaults.get(kind, [])
        for out in reply:
            c.send(out)


srv = socket.socket()
srv.bind(('127.0.0.1', 0))
srv.listen(4)
announce(srv.getsockname()[1])
announce(announce_fp)
while True:
    conn, _ = srv.accept()
    try:
        serve(conn)
    except (OSError, ValueError, IndexError, struct.error):
        pass
    conn.close()
