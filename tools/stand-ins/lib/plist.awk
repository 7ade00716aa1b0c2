# Renders an XML property list (or a fragment of one) as the old-style text that
# defaults prints. Input: the XML in ENVIRON["PLIST_XML"]. Variables:
#   want = "<key>"  print only the value of that key of the top-level dictionary;
#                   a string value is printed bare, others in old-style form.
#                   Exit 3 when the key is not there.
#   want = ""       print the whole value; a string bare, without quotes.
# Exit 2 when the XML is not understood. Only the value types of property lists
# are known: dict, array, string, integer, real, true, false, date, data.

function fail() { bad = 1; return "" }

function pad(n,    s) { s = ""; while (n-- > 0) s = s "    "; return s }

function unescape(s) {
  gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
  gsub(/&apos;/, "'", s); gsub(/&amp;/, "\\&", s)
  return s
}

# Backslash, quotation mark and line feed escaped with a backslash, character by
# character (gsub's handling of "\\" in replacements differs between awks).
# Every character outside ASCII is written as the real tool writes it: \U and
# four lowercase hexadecimal digits per UTF-16 unit (a surrogate pair above
# U+FFFF). Runs with LC_ALL=C, so the text is read byte by byte.
function escape(s,    out, i, c, b, cp, need, j) {
  out = ""
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    b = BYTE[c]
    if (c == "\\" || c == "\"") out = out "\\" c
    else if (c == "\n") out = out "\\n"
    else if (b >= 128) {
      if (b >= 240) { cp = b - 240; need = 3 }
      else if (b >= 224) { cp = b - 224; need = 2 }
      else if (b >= 192) { cp = b - 192; need = 1 }
      else { cp = 65533; need = 0 }
      for (j = 1; j <= need; j++) cp = cp * 64 + BYTE[substr(s, i + j, 1)] - 128
      i += need
      if (cp > 65535) {
        cp -= 65536
        out = out sprintf("\\U%04x\\U%04x", 55296 + int(cp / 1024), 56320 + cp % 1024)
      } else out = out sprintf("\\U%04x", cp)
    }
    else out = out c
  }
  return out
}

function quote(s) {
  if (s ~ /^[A-Za-z0-9]+$/) return s
  return "\"" escape(s) "\""
}

function tokenize(s,    lt, gt, text) {
  n = 0
  while (s != "") {
    lt = index(s, "<")
    if (lt == 0) { n++; T[n] = "#"; V[n] = s; break }
    if (lt > 1) { n++; T[n] = "#"; V[n] = substr(s, 1, lt - 1) }
    s = substr(s, lt)
    if (substr(s, 1, 4) == "<!--") {
      gt = index(s, "-->")
      if (gt == 0) return fail()
      s = substr(s, gt + 3)
      continue
    }
    gt = index(s, ">")
    if (gt == 0) return fail()
    n++; T[n] = substr(s, 2, gt - 2); V[n] = ""
    s = substr(s, gt + 1)
  }
}

# Skips white space, the XML declaration, the document type and the plist element.
function skip(   t) {
  while (pos <= n) {
    t = T[pos]
    if (t == "#" && V[pos] ~ /^[ \t\r\n]*$/) { pos++; continue }
    if (t ~ /^[?!]/ || t ~ /^plist([ \t\r\n]|$)/ || t == "/plist") { pos++; continue }
    break
  }
}

# Text between an opening tag already taken and its closing tag </name>.
function text_until(name,    s) {
  s = ""
  if (T[pos] == "#") { s = V[pos]; pos++ }
  if (T[pos] != "/" name) return fail()
  pos++
  return s
}

function value(ind, want,    t, s, items, k, v, count) {
  skip()
  if (pos > n) return fail()
  t = T[pos]; pos++
  kind = "other"
  if (t == "dict") {
    items = ""
    for (;;) {
      skip()
      if (pos > n) return fail()
      if (T[pos] == "/dict") { pos++; break }
      if (T[pos] != "key") return fail()
      pos++
      k = unescape(text_until("key"))
      v = value(ind + 1, "")
      if (bad) return ""
      if (want != "" && k == want && !found) {
        found = 1
        wanted = (kind == "string") ? bare : v
      }
      items = items pad(ind + 1) quote(k) " = " v ";\n"
    }
    kind = "dict"
    return "{\n" items pad(ind) "}"
  }
  if (t == "dict/") { kind = "dict"; return "{\n" pad(ind) "}" }
  if (t == "array") {
    items = ""; count = 0
    for (;;) {
      skip()
      if (pos > n) return fail()
      if (T[pos] == "/array") { pos++; break }
      v = value(ind + 1, "")
      if (bad) return ""
      items = items (count++ ? ",\n" : "") pad(ind + 1) v
    }
    kind = "array"
    return "(\n" items (count ? "\n" : "") pad(ind) ")"
  }
  if (t == "array/") { kind = "array"; return "(\n" pad(ind) ")" }
  if (t == "string") { bare = unescape(text_until("string")); kind = "string"; return quote(bare) }
  if (t == "string/") { bare = ""; kind = "string"; return "\"\"" }
  if (t == "integer" || t == "real") {
    s = text_until(t)
    if (s !~ /^[ \t]*[-+]?[0-9.eE+-]+[ \t]*$/) return fail()
    gsub(/[ \t]/, "", s)
    return s
  }
  if (t == "true/") return "1"
  if (t == "false/") return "0"
  if (t == "date") return quote(text_until("date"))
  if (t == "data") { s = text_until("data"); gsub(/[ \t\r\n]/, "", s); return "{base64 = " s "}" }
  return fail()
}

BEGIN {
  for (i = 1; i < 256; i++) BYTE[sprintf("%c", i)] = i
  tokenize(ENVIRON["PLIST_XML"])
  pos = 1; bad = 0; found = 0
  out = value(0, want)
  skip()
  if (bad || pos <= n) exit 2
  if (want != "") {
    if (!found) exit 3
    print wanted
  } else if (kind == "string") {
    print bare
  } else {
    print out
  }
}
