#!/usr/bin/env python3
"""A scripted FlightGear for the tests: sends zerafin.xml's output lines to zerafinSIM's feed
port 20 times a second, listens on its own input port for zerafin.xml's input lines and, like
FlightGear, sets its radios and courses from each one, which its next output then carries.
Every line it takes is printed. Ends after SECONDS (bounded), sends to 127.0.0.1 only.
Usage: scripted_flightgear.py FEED_PORT INPUT_PORT SECONDS"""
import socket
import sys
import time

feed_port, input_port, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
# The output fields (zerafin.xml): heading ... squawk; the settable ones by their index there.
fields = ["272.504", "268.101", "-2.512", "4.998", "1499.8", "85.12", "-7.250", "118.050",
          "121.900", "127.250", "110.300", "114.500", "272.0", "200.0", "0.2500", "-1.0000",
          "-0.5000", "350.0", "12.50", "4521"]
inputs = [7, 9, 10, 11, 12, 13, 17, 19]  # com1, com2, nav1, nav2, nav1/2 radial, adf, squawk

out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
inp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
inp.bind(("127.0.0.1", input_port))
inp.settimeout(0.05)
end = time.monotonic() + seconds
while time.monotonic() < end:
    out.sendto((",".join(fields) + "\n").encode(), ("127.0.0.1", feed_port))
    try:
        line = inp.recv(4096).decode().strip()
    except socket.timeout:
        continue
    values = line.split(",")
    if len(values) != len(inputs):
        print("bad input line: " + line, flush=True)
        continue
    for index, value in zip(inputs, values):
        fields[index] = value
    print("input " + line, flush=True)
