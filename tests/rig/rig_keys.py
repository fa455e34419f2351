"""The key implementations the rig puts behind a node, each reached over loopback UDP (one raw
64-byte CTAPHID report per datagram):

  demo[,touch=MS][,no-pin]   the simulated key, served by rig_key_server
  replay:FILE                a recording played back as the key, by rig_key_server
  udp:[HOST:]PORT            a software authenticator already listening there
  none                       nothing: the node takes reports and never answers
"""

import os
import socket
import subprocess

from gi.repository import GLib

PACKET_SIZE = 64
KEEPALIVE = 0x80 | 0x3B
STATUS_UPNEEDED = 2
CBOR = 0x80 | 0x10
CLIENT_PIN = 0x06


def find_server(search_dirs):
    """rig_key_server in the first of `search_dirs` (build trees) that holds it."""
    for directory in search_dirs:
        for relative in ("tests/rig/rig_key_server", "rig_key_server"):
            path = os.path.join(directory, relative)
            if os.access(path, os.X_OK):
                return path
    return None


class UdpKey:
    """A key behind a UDP endpoint. `attach(node)` routes the node's reports to it and its
    answers to the node; `on_answer(packet)` sees every answer first (the rig's triggers)."""

    def __init__(self, host, port, server=None):
        self.address = (host, port)
        self.server = server  # the rig_key_server process, when we started one
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.connect(self.address)
        self.socket.setblocking(False)
        self.node = None
        self.on_answer = None
        self.watch = GLib.io_add_watch(self.socket.fileno(), GLib.IO_IN, self._readable)

    def attach(self, node):
        self.node = node

    def send(self, packet):
        self.socket.send(bytes(packet[:PACKET_SIZE]).ljust(PACKET_SIZE, b"\0"))

    def _readable(self, _fd, _condition):
        while True:
            try:
                packet = self.socket.recv(PACKET_SIZE + 1)
            except (BlockingIOError, ConnectionRefusedError):
                return True
            if len(packet) != PACKET_SIZE:
                continue
            if self.on_answer is not None:
                self.on_answer(packet)
            if self.node is not None:
                self.node.deliver(packet)

    def close(self):
        GLib.source_remove(self.watch)
        self.socket.close()
        if self.server is not None:
            self.server.stdin.close()  # the server ends when its standard input closes
            try:
                self.server.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()


class SilentKey:
    """No key: reports written to the node go nowhere."""

    on_answer = None

    def attach(self, node):
        pass

    def send(self, packet):
        pass

    def close(self):
        pass


def start_server(server_path, arguments):
    """Starts rig_key_server and returns (process, port) once it listens."""
    if server_path is None:
        raise RuntimeError("rig_key_server not found: build it (cmake --build build-test "
                           "--target rig_key_server) or give --server PATH")
    # The key lives outside the testbed: it gets the environment without umockdev's library.
    env = dict(os.environ)
    env["LD_PRELOAD"] = ":".join(
        p for p in env.get("LD_PRELOAD", "").split(":") if p and "umockdev" not in p)
    env.pop("UMOCKDEV_DIR", None)
    process = subprocess.Popen([server_path] + arguments, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True, env=env)
    line = process.stdout.readline().split()
    if len(line) != 2 or line[0] != "ready":
        process.kill()
        process.wait()
        raise RuntimeError("rig_key_server did not start: %r" % line)
    return process, int(line[1])


def make_key(backend, options, server_path):
    """A key for a backend word of --key, with its options (touch=MS, no-pin)."""
    if backend == "none":
        return SilentKey()
    if backend.startswith("udp:"):
        where = backend[len("udp:"):]
        host, _, port = where.rpartition(":")
        return UdpKey(host or "127.0.0.1", int(port))
    arguments = []
    if backend.startswith("replay:"):
        arguments = ["--replay", os.path.abspath(backend[len("replay:"):])]
    elif backend == "demo":
        if "touch" in options:
            arguments += ["--touch-delay", str(int(options["touch"]))]
        if "no-pin" in options:
            arguments.append("--no-pin")
    else:
        raise ValueError("unknown key '%s' (demo, replay:FILE, udp:[HOST:]PORT, none)" % backend)
    process, port = start_server(server_path, arguments)
    return UdpKey("127.0.0.1", port, server=process)
