# SSH server with an SFTP subsystem that accepts one user with a fixed test password (python3-asyncssh), RSA host
# key made by ssh-keygen. Same announcements and clean-up as sshd_peer.py: port, folder, host-key fingerprint,
# user, then the password and "ready".
import asyncio, os, subprocess, tempfile, warnings

warnings.filterwarnings('ignore')
import asyncssh

USER = 'tester'
PASSWORD = 'Varnholt-test-password-7'

base = tempfile.mkdtemp(prefix='varnholt-asyncssh-')
root = os.path.join(base, 'root')
os.makedirs(root)
host_key = os.path.join(base, 'host_rsa')
subprocess.run(['ssh-keygen', '-q', '-t', 'rsa', '-b', '2048', '-m', 'PEM', '-N', '', '-C', 'varnholt-test', '-f',
                host_key], check=True, stdin=subprocess.DEVNULL)
subprocess.Popen(['/bin/sh', '-c', 'while kill -0 %d 2>/dev/null; do sleep 1; done; rm -rf %s' % (os.getpid(), base)],
                 start_new_session=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)


class Server(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        return username == USER and password == PASSWORD


async def main():
    server = await asyncssh.create_server(Server, '127.0.0.1', 0, server_host_keys=[host_key], sftp_factory=True,
                                          allow_scp=False)
    port = server.sockets[0].getsockname()[1]
    fingerprint = subprocess.run(['ssh-keygen', '-lf', host_key + '.pub'], capture_output=True,
                                 text=True).stdout.split()[1]
    announce(port)
    announce(base)
    announce(fingerprint)
    announce(USER)
    announce(PASSWORD)
    announce('ready')
    await asyncio.Future()

os.chdir(root)
asyncio.run(main())
