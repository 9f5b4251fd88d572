// Command goref prints, for each Go file named on standard input (one path
// per line), the toolchain parser's verdict and the positions the linter
// reads: package name, imports, calls, struct tags and comments. The output
// format is shared with goparse_dump; the differential test compares the two.
package main

import (
	"bufio"
	"fmt"
	"go/ast"
	"go/parser"
	"go/token"
	"os"
	"regexp"
	"strconv"
	"strings"
)

func main() {
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	if len(os.Args) == 3 && os.Args[1] == "-probe" {
		probe(out, os.Args[2])
		return
	}
	in := bufio.NewScanner(os.Stdin)
	for in.Scan() {
		dump(out, in.Text())
	}
}

func dump(out *bufio.Writer, path string) {
	src, err := os.ReadFile(path)
	if err != nil {
		fmt.Fprintf(out, "== %s\nunreadable\n", path)
		return
	}
	fset := token.NewFileSet()
	f, err := parser.ParseFile(fset, path, src, parser.ParseComments)
	fmt.Fprintf(out, "== %s\n", path)
	if err != nil {
		if os.Getenv("GOREF_ERRORS") != "" {
			fmt.Fprintln(os.Stderr, err)
		}
		fmt.Fprintf(out, "reject\n")
		return
	}
	fmt.Fprintf(out, "accept\n")
	for _, line := range describe(fset, f) {
		fmt.Fprintln(out, line)
	}
}

// describe lists the package name, imports, calls, struct tags and comments
// of a parsed file with their positions.
func describe(fset *token.FileSet, f *ast.File) []string {
	var lines []string
	pos := func(p token.Pos) string {
		q := fset.Position(p)
		return fmt.Sprintf("%s:%d:%d", q.Filename, q.Line, q.Column)
	}
	lines = append(lines, fmt.Sprintf("P %s %s", pos(f.Name.Pos()), f.Name.Name))
	for _, imp := range f.Imports {
		if imp.Name != nil {
			lines = append(lines, fmt.Sprintf("I %s %s %s", pos(imp.Pos()), imp.Name.Name, imp.Path.Value))
		} else {
			lines = append(lines, fmt.Sprintf("I %s %s", pos(imp.Pos()), imp.Path.Value))
		}
	}
	ast.Inspect(f, func(n ast.Node) bool {
		switch n := n.(type) {
		case *ast.CallExpr:
			lines = append(lines, fmt.Sprintf("C %s %s", pos(n.Pos()), callee(n.Fun)))
		case *ast.StructType:
			for _, fld := range n.Fields.List {
				if fld.Tag != nil {
					lines = append(lines, fmt.Sprintf("T %s %s", pos(fld.Tag.Pos()), fld.Tag.Value))
				}
			}
		}
		return true
	})
	for _, g := range f.Comments {
		for _, c := range g.List {
			lines = append(lines, fmt.Sprintf("K %s %d", pos(c.Pos()), len(c.Text)))
		}
	}
	return lines
}

// probe parses each snippet of a probe file and prints one verdict line per
// snippet. Snippets are separated by lines holding exactly "----"; "@xHH@"
// in a snippet stands for the byte with hexadecimal value HH.
func probe(out *bufio.Writer, path string) {
	src, err := os.ReadFile(path)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	for i, snippet := range strings.Split(string(src), "\n----\n") {
		snippet = byteRe.ReplaceAllStringFunc(snippet, func(m string) string {
			b, _ := strconv.ParseUint(m[2:4], 16, 8)
			return string([]byte{byte(b)})
		})
		fset := token.NewFileSet()
		f, err := parser.ParseFile(fset, "p.go", snippet, parser.ParseComments)
		if err != nil {
			fmt.Fprintf(out, "%d reject %s\n", i, strings.ReplaceAll(err.Error(), "\n", "\\n"))
		} else {
			fmt.Fprintf(out, "%d accept %s\n", i, strings.Join(describe(fset, f), "; "))
		}
	}
}

var byteRe = regexp.MustCompile(`@x[0-9a-fA-F]{2}@`)

// callee describes a call's function expression: a name, a qualified name
// or the kind of expression.
func callee(e ast.Expr) string {
	switch e := e.(type) {
	case *ast.Ident:
		return e.Name
	case *ast.SelectorExpr:
		if x, ok := e.X.(*ast.Ident); ok {
			return x.Name + "." + e.Sel.Name
		}
		return "SelectorExpr." + e.Sel.Name
	}
	return fmt.Sprintf("%T", e)[5:]
}
