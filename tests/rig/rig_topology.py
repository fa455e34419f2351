"""USB devices described by a topology file, put into a umockdev testbed the way the kernel
shows a USB HID device in sysfs:

  usb device 1-N (idVendor, idProduct, bcdDevice, manufacturer, product, serial)
    interface 1-N:1.I (bInterfaceNumber, bInterfaceClass...)
      hid device 0003:VVVV:PPPP.XXXX (report_descriptor, uevent HID_ID, HID_NAME, HID_PHYS...)
        hidraw/hidrawM (dev, a `device` link to the hid device; /dev/hidrawM)

A topology file (tests/rig/topologies/*.json) holds "usb" (the device's attributes, ids as four
hex digits) and "interfaces", each with its "class" and, for a HID interface (class 03), its
"report_descriptor" in hex; the interface marked "key": true is the one a key implementation
answers behind.
"""

import json
import os

HIDRAW_MAJOR = 241
USB_ROOT = "pci0000:00/0000:00:14.0/usb1"
TOPOLOGY_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "topologies")


def load_topology(name):
    """A topology by file name (fido-only) or path."""
    path = name if os.sep in name or name.endswith(".json") else os.path.join(
        TOPOLOGY_DIR, name + ".json")
    with open(path, encoding="utf-8") as handle:
        topology = json.load(handle)
    for interface in topology["interfaces"]:
        if "report_descriptor" in interface:
            interface["descriptor_bytes"] = bytes.fromhex(
                interface["report_descriptor"].replace(" ", ""))
    return topology


class PluggedDevice:
    """One USB device of a topology in the testbed: its sysfs paths and its hidraw nodes."""

    def __init__(self, port, topology):
        self.port = port  # the USB port number: the device is 1-<port>
        self.topology = topology
        self.usb_syspath = None
        self.interface_syspaths = []
        self.hid_syspaths = []
        # (interface dict, hidraw syspath, /dev/hidrawM) for every HID interface
        self.nodes = []

    def uevent_paths(self):
        """Every device of it, children first: the order the kernel removes them in."""
        paths = []
        for interface_path, hid_path in zip(self.interface_syspaths, self.hid_syspaths):
            if hid_path is not None:
                paths += [node[1] for node in self.nodes if node[1].startswith(hid_path + "/")]
                paths.append(hid_path)
            paths.append(interface_path)
        paths.append(self.usb_syspath)
        return paths


def _record(syspath, subsystem, attributes=(), properties=(), links=(), node=None, binary=()):
    """One device in umockdev's record format (P/E/A/H/L/N lines). A device node given by N
    is backed by a pseudo-terminal, which is what lets an attached ioctl handler serve it."""
    lines = ["P: " + syspath[len("/sys"):], "E: SUBSYSTEM=" + subsystem]
    lines += ["E: %s=%s" % pair for pair in properties]
    lines += ["A: %s=%s" % pair for pair in attributes]
    lines += ["H: %s=%s" % (name, data.hex().upper()) for name, data in binary]
    lines += ["L: %s=%s" % pair for pair in links]
    if node is not None:
        lines.append("N: " + node)
    return "\n".join(lines) + "\n"


def plug(testbed, topology, port, hid_serial, free_minor):
    """Adds the devices of `topology` at USB port `port`; `free_minor()` gives the next unused
    hidraw minor, `hid_serial()` the next HID device number. Returns a PluggedDevice."""
    usb = topology["usb"]
    device = PluggedDevice(port, topology)
    name = "1-%d" % port
    vendor, product, release = usb["idVendor"], usb["idProduct"], usb["bcdDevice"]
    ids = (int(vendor, 16), int(product, 16))
    product_property = "%x/%x/%x" % (ids[0], ids[1], int(release, 16))
    device.usb_syspath = "/sys/devices/%s/%s" % (USB_ROOT, name)
    testbed.add_from_string(_record(
        device.usb_syspath, "usb",
        [("idVendor", vendor), ("idProduct", product), ("bcdDevice", release),
         ("manufacturer", usb.get("manufacturer", "")), ("product", usb.get("product", "")),
         ("serial", usb.get("serial", "")), ("busnum", "1"), ("devnum", str(port + 1)),
         ("bDeviceClass", "00")],
        [("DEVTYPE", "usb_device"), ("PRODUCT", product_property), ("ID_VENDOR_ID", vendor),
         ("ID_MODEL_ID", product), ("BUSNUM", "001"), ("DEVNUM", "%03d" % (port + 1))]))
    for number, interface in enumerate(topology["interfaces"]):
        klass = interface.get("class", "03")
        subclass = interface.get("subclass", "00")
        protocol = interface.get("protocol", "00")
        interface_path = "%s/%s:1.%d" % (device.usb_syspath, name, number)
        testbed.add_from_string(_record(
            interface_path, "usb",
            [("bInterfaceNumber", "%02x" % number), ("bInterfaceClass", klass),
             ("bInterfaceSubClass", subclass), ("bInterfaceProtocol", protocol),
             ("bAlternateSetting", " 0"), ("bNumEndpoints", "02")],
            [("DEVTYPE", "usb_interface"),
             ("INTERFACE", "%d/%d/%d" % (int(klass, 16), int(subclass, 16), int(protocol, 16))),
             ("PRODUCT", product_property)]))
        device.interface_syspaths.append(interface_path)
        if "descriptor_bytes" not in interface:
            device.hid_syspaths.append(None)
            continue
        hid_name = "0003:%04X:%04X.%04X" % (ids[0], ids[1], hid_serial())
        long_name = ("%s %s" % (usb.get("manufacturer", ""), usb.get("product", ""))).strip()
        phys = "usb-0000:00:14.0-%d/input%d" % (port, number)
        hid_path = interface_path + "/" + hid_name
        testbed.add_from_string(_record(
            hid_path, "hid", [],
            [("HID_ID", "0003:%08X:%08X" % ids), ("HID_NAME", long_name), ("HID_PHYS", phys),
             ("HID_UNIQ", usb.get("serial", "")),
             ("MODALIAS", "hid:b0003g0001v%08Xp%08X" % ids)],
            binary=[("report_descriptor", interface["descriptor_bytes"])]))
        device.hid_syspaths.append(hid_path)
        minor = free_minor()
        node_name = "hidraw%d" % minor
        raw_path = hid_path + "/hidraw/" + node_name
        testbed.add_from_string(_record(
            raw_path, "hidraw", [("dev", "%d:%d" % (HIDRAW_MAJOR, minor))],
            [("DEVNAME", "/dev/" + node_name), ("MAJOR", str(HIDRAW_MAJOR)),
             ("MINOR", str(minor))],
            links=[("device", "../../../" + hid_name)], node=node_name))
        device.nodes.append((interface, raw_path, "/dev/" + node_name, long_name, phys))
    return device
