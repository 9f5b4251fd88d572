// Command goparse_ref times the Go toolchain's parser (go/parser.ParseFile
// with comments, a fresh file set per file) over the files named on standard
// input, held in memory, and prints the best of -rounds rounds as MB/s
// (wall-clock and process CPU time).
package main

import (
	"bufio"
	"flag"
	"fmt"
	"go/parser"
	"go/token"
	"os"
	"syscall"
	"time"
)

func main() {
	rounds := flag.Int("rounds", 5, "rounds over the whole corpus")
	flag.Parse()
	var names []string
	var srcs [][]byte
	total := 0
	in := bufio.NewScanner(os.Stdin)
	for in.Scan() {
		src, err := os.ReadFile(in.Text())
		if err != nil {
			continue
		}
		names = append(names, in.Text())
		srcs = append(srcs, src)
		total += len(src)
	}
	best, bestCPU := time.Duration(0), time.Duration(0)
	for r := 0; r < *rounds; r++ {
		start, cpuStart := time.Now(), cpuTime()
		for i, src := range srcs {
			parser.ParseFile(token.NewFileSet(), names[i], src, parser.ParseComments)
		}
		if d := time.Since(start); best == 0 || d < best {
			best = d
		}
		if d := cpuTime() - cpuStart; bestCPU == 0 || d < bestCPU {
			bestCPU = d
		}
	}
	mb := float64(total) / 1e6
	fmt.Printf("go/parser  %5d files %6.1f MB  wall %7.1f ms %6.1f MB/s  cpu %7.1f ms %6.1f MB/s\n", len(srcs), mb,
		float64(best.Microseconds())/1000, mb/best.Seconds(), float64(bestCPU.Microseconds())/1000, mb/bestCPU.Seconds())
}

// cpuTime is the process's CPU time (all threads, garbage collector
// included), user plus system.
func cpuTime() time.Duration {
	var u syscall.Rusage
	syscall.Getrusage(syscall.RUSAGE_SELF, &u)
	return time.Duration(u.Utime.Nano() + u.Stime.Nano())
}
