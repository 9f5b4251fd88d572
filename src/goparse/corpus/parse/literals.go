package r
var s = "\u00e9\x41\101" + `raw
` + string('\n') + 0x1p-2i
