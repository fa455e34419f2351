"""One emulated /dev/hidrawN: the kernel's hidraw character device as a program sees it.

umockdev backs the node with a pseudo-terminal and hands the node's ioctl, read and write calls
to an UMockdev.IoctlBase attached to it. The program's poll() still looks at the terminal, so
while reports wait one byte is kept pending on it (poll says readable), and it is taken back
when the last report has been read: poll then waits like the kernel's, with no busy loop.

- ioctl: HIDIOCGRDESCSIZE, HIDIOCGRDESC, HIDIOCGRAWINFO, HIDIOCGRAWNAME, HIDIOCGRAWPHYS and
  HIDIOCGRAWUNIQ from the topology; anything else ENOTTY (EINVAL for feature reports).
- write: one output report. Report id 0 is stripped (the kernel does so for unnumbered
  reports); on a node whose descriptor numbers its reports the id stays, as the kernel passes it.
- read: one input report per call, cut to the caller's buffer; EAGAIN when none is queued
  (poll is what waits).
- vanish(): from then on read and write fail with ENODEV and poll says readable (the kernel's
  POLLHUP), so a waiting reader wakes to its error.

umockdev calls the handlers on its own worker thread while the key's answers are delivered on
the rig's: the queue and the pending byte change under one lock, or a report delivered while a
read takes the byte back is left queued with nothing to say so, and the program waits forever.
"""

import errno
import fcntl
import os
import select
import struct
import termios
import threading

from gi.repository import UMockdev

_IOC_READ = 2
_IOC_WRITE = 1


def _ioc(direction, number, size):
    return (direction << 30) | (size << 16) | (ord("H") << 8) | number


HIDIOCGRDESCSIZE = _ioc(_IOC_READ, 0x01, 4)
HIDIOCGRDESC = _ioc(_IOC_READ, 0x02, 4 + 4096)
HIDIOCGRAWINFO = _ioc(_IOC_READ, 0x03, 8)
HID_MAX_DESCRIPTOR_SIZE = 4096
BUS_USB = 3
TIOCGPTPEER = 0x5441
# The longest a byte written to the terminal's master takes to reach its other side.
PTY_SETTLE_S = 0.5


def _ioc_fields(request):
    return (request >> 30) & 3, (request >> 16) & 0x3FFF, (request >> 8) & 0xFF, request & 0xFF


def uses_report_ids(descriptor):
    """Whether a report descriptor has a Report ID item (short item 0x85)."""
    i = 0
    while i < len(descriptor):
        prefix = descriptor[i]
        if prefix == 0xFE:  # long item
            if i + 1 >= len(descriptor):
                break
            i += 3 + descriptor[i + 1]
            continue
        size = (0, 1, 2, 4)[prefix & 3]
        if prefix & 0xFC == 0x84:
            return True
        i += 1 + size
    return False


class HidrawNode:
    """The node's handler. `on_write(node, packet)` gets each output report without its id;
    `deliver(packet)` queues an input report. `log(event, **fields)` records what happened."""

    def __init__(self, testbed, devnode, descriptor, vendor, product, name, phys, uniq,
                 on_write, log):
        self.devnode = devnode
        self.descriptor = descriptor
        self.numbered = uses_report_ids(descriptor)
        self.vendor, self.product = vendor, product
        self.name, self.phys, self.uniq = name, phys, uniq
        self.on_write = on_write
        self.log = log
        self.queue = []
        self.gone = False
        self.lock = threading.RLock()
        self.handler = UMockdev.IoctlBase()
        self.handler.connect("handle-ioctl", self._ioctl)
        self.handler.connect("handle-read", self._read)
        self.handler.connect("handle-write", self._write)
        self.handler.connect("client-connected", self._connected)
        testbed.attach_ioctl(devnode, self.handler)
        master = testbed.get_dev_fd(devnode)
        # The terminal's other side, to take the pending byte back; raw, so one byte is input.
        self.master = master
        self.peer = fcntl.ioctl(master, TIOCGPTPEER, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        attributes = termios.tcgetattr(self.peer)
        attributes[3] &= ~(termios.ICANON | termios.ECHO | termios.ISIG)
        attributes[6][termios.VMIN], attributes[6][termios.VTIME] = 0, 0
        termios.tcsetattr(self.peer, termios.TCSANOW, attributes)
        self.byte_pending = False

    def close(self):
        os.close(self.peer)

    # -- the pending byte ---------------------------------------------------------------------

    def _update_readable(self):
        want = bool(self.queue) or self.gone
        if want and not self.byte_pending:
            os.write(self.master, b"r")
            self.byte_pending = True
        elif not want and self.byte_pending:
            # The byte crosses the terminal on the kernel's time: wait for it, so none is left
            # behind to make poll say readable with nothing to read.
            select.select([self.peer], [], [], PTY_SETTLE_S)
            try:
                os.read(self.peer, 16)
            except BlockingIOError:
                pass
            self.byte_pending = False

    # -- the key's side -----------------------------------------------------------------------

    def deliver(self, packet):
        """An input report from the key (64 bytes, no id)."""
        report = (b"\x01" if self.numbered else b"") + bytes(packet)
        with self.lock:
            if self.gone:
                return
            self.log("in", node=self.devnode, data=bytes(packet).hex())
            self.queue.append(report)
            self._update_readable()

    def vanish(self):
        with self.lock:
            self.gone = True
            self.queue.clear()
            self._update_readable()
        self.log("vanished", node=self.devnode)

    # -- the program's side -------------------------------------------------------------------

    def _connected(self, _handler, _client):
        # Closes are not signalled back (the rig's "held" log shows what stays open).
        self.log("open", node=self.devnode)

    def _complete_read(self, client, report):
        buffer = client.get_arg()
        # The buffer's size through retrieve(): its `data` field stops at the first zero byte.
        count = min(len(report), len(buffer.retrieve()))
        buffer.update(0, report[:count])
        client.complete(count, 0)

    def _read(self, _handler, client):
        with self.lock:
            return self._read_locked(client)

    def _read_locked(self, client):
        if self.gone:
            client.complete(-1, errno.ENODEV)
        elif self.queue:
            self._complete_read(client, self.queue.pop(0))
            self._update_readable()
        else:
            # Nothing queued: the program read without poll saying so (a flush). hidapi reads
            # after poll, and takes EAGAIN as no report, as with the kernel's O_NONBLOCK.
            client.complete(-1, errno.EAGAIN)
        return True

    def _write(self, _handler, client):
        if self.gone:
            client.complete(-1, errno.ENODEV)
            return True
        data = bytes(client.get_arg().retrieve())
        count = len(data)
        if not self.numbered and data[:1] == b"\x00":
            data = data[1:]
        elif self.numbered:
            data = data[1:]  # the report id byte, as the program gave it
        self.log("out", node=self.devnode, data=data.hex())
        client.complete(count, 0)
        self.on_write(self, data)
        return True

    def _ioctl(self, _handler, client):
        request = client.get_request()
        direction, size, kind, number = _ioc_fields(request)
        argument = client.get_arg()
        if self.gone:
            client.complete(-1, errno.ENODEV)
            return True
        if kind != ord("H"):
            client.complete(-1, errno.ENOTTY)
            return True
        if request == HIDIOCGRDESCSIZE:
            data = argument.resolve(0, 4)
            data.update(0, struct.pack("<i", len(self.descriptor)))
            client.complete(0, 0)
        elif request == HIDIOCGRDESC:
            data = argument.resolve(0, 4 + HID_MAX_DESCRIPTOR_SIZE)
            wanted = struct.unpack("<I", bytes(data.retrieve())[:4])[0]
            if wanted > HID_MAX_DESCRIPTOR_SIZE:
                client.complete(-1, errno.EINVAL)
                return True
            data.update(4, self.descriptor[:wanted])
            client.complete(0, 0)
        elif request == HIDIOCGRAWINFO:
            data = argument.resolve(0, 8)
            data.update(0, struct.pack("<Ihh", BUS_USB, _signed16(self.vendor),
                                       _signed16(self.product)))
            client.complete(0, 0)
        elif direction == _IOC_READ and number in (0x04, 0x05, 0x08):
            text = {0x04: self.name, 0x05: self.phys, 0x08: self.uniq}[number].encode() + b"\0"
            text = text[:size]
            data = argument.resolve(0, size)
            data.update(0, text)
            client.complete(len(text), 0)
        elif number in (0x06, 0x07, 0x09, 0x0A, 0x0B, 0x0C):  # feature/input/output reports
            client.complete(-1, errno.EINVAL)
        else:
            client.complete(-1, errno.ENOTTY)
        self.log("ioctl", node=self.devnode, request="0x%08x" % request)
        return True


def _signed16(value):
    return value - 0x10000 if value >= 0x8000 else value


