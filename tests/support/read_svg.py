#!/usr/bin/env python3
"""Reads an SVG picture with Python's XML parser, as any program that takes
SVG would, and prints what a test needs to know of it, one item a line,
fields separated by tabs:

  size    WIDTH  HEIGHT  UNIT          the root's width and height ("pt", "px", "")
  glyphs  COUNT                        <use> elements (glyphs drawn as outlines)
  text    X  Y  SIZE  UPWARDS  LENGTH  TEXT    each <text> element
  path    STROKE  FILL  FILL_OPACITY  STROKE_WIDTH  DASHED  POINTS
                                        each <path> outside <defs>: colours as
                                        "r,g,b" from 0 to 1 or "none", the
                                        points as "x,y" separated by blanks
                                        (the ends of every segment and curve;
                                        "nan,nan" where a new subpath starts),
                                        in the root's coordinates

  read_svg.py FILE
"""
import math
import re
import sys
import xml.etree.ElementTree as ElementTree

SVG = "{http://www.w3.org/2000/svg}"


def multiply(m, n):
    a, b, c, d, e, f = m
    p, q, r, s, t, u = n
    return (a * p + c * q, b * p + d * q, a * r + c * s, b * r + d * s,
            a * t + c * u + e, b * t + d * u + f)


def transform_of(element):
    text = element.get("transform")
    m = (1, 0, 0, 1, 0, 0)
    if not text:
        return m
    for name, arguments in re.findall(r"(\w+)\s*\(([^)]*)\)", text):
        v = [float(x) for x in re.split(r"[\s,]+", arguments.strip()) if x]
        if name == "matrix":
            n = tuple(v)
        elif name == "translate":
            n = (1, 0, 0, 1, v[0], v[1] if len(v) > 1 else 0)
        elif name == "scale":
            n = (v[0], 0, 0, v[1] if len(v) > 1 else v[0], 0, 0)
        elif name == "rotate":
            r = math.radians(v[0])
            n = (math.cos(r), math.sin(r), -math.sin(r), math.cos(r), 0, 0)
            if len(v) == 3:
                n = multiply(multiply((1, 0, 0, 1, v[1], v[2]), n), (1, 0, 0, 1, -v[1], -v[2]))
        else:
            raise ValueError("transform " + name)
        m = multiply(m, n)
    return m


def style_of(element):
    style = {}
    for item in (element.get("style") or "").split(";"):
        if ":" in item:
            key, value = item.split(":", 1)
            style[key.strip()] = value.strip()
    for key in ("fill", "stroke", "fill-opacity", "stroke-width", "stroke-dasharray"):
        if element.get(key) is not None:
            style[key] = element.get(key)
    return style


def colour(text):
    if text is None or text == "none":
        return "none"
    m = re.fullmatch(r"rgb\(\s*([\d.]+)%\s*,\s*([\d.]+)%\s*,\s*([\d.]+)%\s*\)", text)
    if m:
        return ",".join("%.6f" % (float(x) / 100) for x in m.groups())
    m = re.fullmatch(r"rgb\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\)", text)
    if m:
        return ",".join("%.6f" % (int(x) / 255) for x in m.groups())
    m = re.fullmatch(r"#([0-9a-fA-F]{6})", text)
    if m:
        return ",".join("%.6f" % (int(m.group(1)[k:k + 2], 16) / 255) for k in (0, 2, 4))
    return text


def points_of(d, m):
    tokens = re.findall(r"[MLCZmlcz]|-?[\d.]+(?:e-?\d+)?", d)
    out, i, command = [], 0, None
    while i < len(tokens):
        if tokens[i] in "MLCZmlcz":
            command = tokens[i]
            i += 1
            if command in "Zz":
                continue
        if command not in "MLC":
            raise ValueError("path command " + str(command))
        count = 6 if command == "C" else 2
        x, y = float(tokens[i + count - 2]), float(tokens[i + count - 1])
        i += count
        if command == "M" and out:
            out.append("nan,nan")
        out.append("%.6f,%.6f" % (m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]))
        if command == "M":
            command = "L"
    return out


def walk(element, m, inherited, in_defs, lines, counts):
    m = multiply(m, transform_of(element))
    style = dict(inherited)
    style.update(style_of(element))
    tag = element.tag
    if tag == SVG + "defs":
        in_defs = True
    if tag == SVG + "use" and not in_defs:
        counts["glyphs"] += 1
    if tag == SVG + "path" and not in_defs:
        lines.append("\t".join([
            "path", colour(style.get("stroke")), colour(style.get("fill", "black")),
            style.get("fill-opacity", "1"), style.get("stroke-width", "1"),
            "1" if style.get("stroke-dasharray", "none") != "none" else "0",
            " ".join(points_of(element.get("d", ""), m))]))
    if tag == SVG + "text":
        upwards = "rotate(-90" in (element.get("transform") or "")
        lines.append("\t".join([
            "text", element.get("x"), element.get("y"), element.get("font-size"),
            "1" if upwards else "0", element.get("textLength", "0"),
            "".join(element.itertext())]))
    for child in element:
        walk(child, m, style, in_defs, lines, counts)


def main():
    root = ElementTree.parse(sys.argv[1]).getroot()
    if root.tag != SVG + "svg":
        raise ValueError("root element " + root.tag)
    size = [re.fullmatch(r"([\d.]+)([a-z]*)", root.get(k, "")) for k in ("width", "height")]
    lines, counts = [], {"glyphs": 0}
    walk(root, (1, 0, 0, 1, 0, 0), {}, False, lines, counts)
    sys.stdout.write("size\t%s\t%s\t%s\n" % (size[0].group(1), size[1].group(1), size[0].group(2)))
    sys.stdout.write("glyphs\t%d\n" % counts["glyphs"])
    sys.stdout.write("".join(line + "\n" for line in lines))


main()
